/**
 * Checks made on a KORVA file before any XDMF library parses it.
 *
 * The XDMF parsers substitute entities and may load external ones, so a file
 * could make the reader fetch a URL or pull another file's text in. Documents
 * whose type declaration defines an external entity are refused; XInclude and
 * heavy-data references are left alone.
 */

#ifndef xmlguard_h
#define xmlguard_h

#include <string>

struct _xmlTextReader;

namespace korva
{
/// A streaming reader of the file that fetches nothing from the network and prints no
/// diagnostics; null when the file cannot be opened. Free it with xmlFreeTextReader.
_xmlTextReader* OpenQuietXmlReader(const char* fileName);

/// False (with the reason in problem) when the document declares an external entity.
bool IsSafeXmlDocument(const char* fileName, std::string& problem);
}

#endif
