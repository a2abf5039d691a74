/**
 * Checks made on a KORVA file before any XDMF library parses it.
 *
 * The XDMF parsers substitute entities and may load external ones, so a file
 * could make the reader fetch a URL or pull another file's text in. Documents
 * whose type declaration defines an external entity are refused; XInclude and
 * heavy-data references are left alone.
 *
 * The checks look at the file's nodes as one streaming reader goes over it, so
 * that several of them share a single read of the file (RunXmlChecks).
 */

#ifndef xmlguard_h
#define xmlguard_h

#include <memory>
#include <string>
#include <vector>

struct _xmlTextReader;

namespace korva
{
/// A streaming reader of the file that fetches nothing from the network and prints no
/// diagnostics; null when the file cannot be opened. Free it with xmlFreeTextReader. With text,
/// that text is read instead (the file's XML with its references resolved, xmlreferences.h).
_xmlTextReader* OpenQuietXmlReader(const char* fileName, const std::string* text = nullptr);

/// One check that looks at the nodes of a file as they stream by and keeps the first problem
/// it finds.
class XmlNodeCheck
{
public:
  virtual ~XmlNodeCheck() = default;
  /// Looks at the node the reader stands on; false once the check needs no further node.
  virtual bool Visit(_xmlTextReader* reader) = 0;
  /// Empty while nothing is wrong.
  const std::string& Problem() const { return this->Found; }

protected:
  std::string Found;
};

/// Reads the file once and shows its nodes to every check. False (with the problem of the
/// first check in the list that found one) when a check found a problem; true also when the
/// file cannot be read as XML here (the XDMF parser reports that). With text, the checks read
/// that text as the file's XML (OpenQuietXmlReader).
bool RunXmlChecks(const char* fileName, const std::vector<std::unique_ptr<XmlNodeCheck>>& checks,
  std::string& problem, const std::string* text = nullptr);

/// RunXmlChecks with one check.
bool RunXmlCheck(const char* fileName, std::unique_ptr<XmlNodeCheck> check, std::string& problem,
  const std::string* text = nullptr);

/// The check that the document type declaration defines no external entity.
std::unique_ptr<XmlNodeCheck> NewExternalEntityCheck();

/// False (with the reason in problem) when the document declares an external entity.
bool IsSafeXmlDocument(const char* fileName, std::string& problem);
}

#endif
