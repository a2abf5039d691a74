#include "xmlguard.h"

#include "vtk_libxml2.h"
// clang-format off
#include VTKLIBXML2_HEADER(entities.h)
#include VTKLIBXML2_HEADER(hash.h)
#include VTKLIBXML2_HEADER(parser.h)
#include VTKLIBXML2_HEADER(tree.h)
#include VTKLIBXML2_HEADER(xmlreader.h)
// clang-format on

#include <algorithm>
#include <utility>

namespace
{
struct ExternalEntityScan
{
  std::string FirstName;
};

void CheckEntity(void* payload, void* data, const xmlChar* name)
{
  auto* entity = static_cast<xmlEntityPtr>(payload);
  auto* scan = static_cast<ExternalEntityScan*>(data);
  if (scan->FirstName.empty() && entity && (entity->SystemID || entity->ExternalID))
  {
    scan->FirstName = name ? reinterpret_cast<const char*>(name) : "?";
  }
}

std::string FindExternalEntity(xmlDtdPtr dtd)
{
  ExternalEntityScan scan;
  if (dtd && dtd->entities)
  {
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), CheckEntity, &scan);
  }
  if (dtd && dtd->pentities && scan.FirstName.empty())
  {
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->pentities), CheckEntity, &scan);
  }
  return scan.FirstName;
}

/// Looks at the type declaration once the root element is reached: it comes before it.
class ExternalEntityCheck : public korva::XmlNodeCheck
{
public:
  bool Visit(xmlTextReaderPtr reader) override
  {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
    {
      return true;
    }
    // The current node, not the reader's document: taking that would make the reader keep
    // every node it has read.
    xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    const std::string entity =
      node && node->doc ? FindExternalEntity(node->doc->intSubset) : std::string();
    if (!entity.empty())
    {
      this->Found = "the document type declaration defines the external entity \"" + entity +
        "\"; external entities are not allowed in KORVA files";
    }
    return false;
  }
};
}

namespace korva
{
namespace
{
xmlTextReaderPtr OpenReader(const char* fileName, const std::string* text, int options)
{
  options |= XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return text
    ? xmlReaderForMemory(text->data(), static_cast<int>(text->size()), fileName, nullptr, options)
    : xmlReaderForFile(fileName, nullptr, options);
}
}

_xmlTextReader* OpenQuietXmlReader(const char* fileName, const std::string* text)
{
  return OpenReader(fileName, text, 0);
}

bool RunXmlChecks(const char* fileName, const std::vector<std::unique_ptr<XmlNodeCheck>>& checks,
  std::string& problem, const std::string* text)
{
  if (!fileName)
  {
    return true;
  }
  // Streamed, so that large inline arrays are never held whole; no network, no entities.
  xmlTextReaderPtr reader = OpenReader(fileName, text, XML_PARSE_HUGE);
  if (!reader)
  {
    return true; // not readable as XML here: the XDMF parser reports that
  }
  std::vector<bool> looking(checks.size(), true);
  // The problem reported is that of the first check that finds one: reading stops once every
  // check before it is done.
  const auto decided = [&]
  {
    for (std::size_t c = 0; c < checks.size(); ++c)
    {
      if (!checks[c]->Problem().empty())
      {
        return true;
      }
      if (looking[c])
      {
        return false;
      }
    }
    return true;
  };
  while (!decided() && xmlTextReaderRead(reader) == 1)
  {
    for (std::size_t c = 0; c < checks.size(); ++c)
    {
      looking[c] = looking[c] && checks[c]->Problem().empty() && checks[c]->Visit(reader);
    }
  }
  xmlFreeTextReader(reader);
  const auto failed = std::find_if(checks.begin(), checks.end(),
    [](const std::unique_ptr<XmlNodeCheck>& check) { return !check->Problem().empty(); });
  if (failed == checks.end())
  {
    return true;
  }
  problem = (*failed)->Problem();
  return false;
}

bool RunXmlCheck(const char* fileName, std::unique_ptr<XmlNodeCheck> check, std::string& problem,
  const std::string* text)
{
  std::vector<std::unique_ptr<XmlNodeCheck>> checks;
  checks.push_back(std::move(check));
  return RunXmlChecks(fileName, checks, problem, text);
}

std::unique_ptr<XmlNodeCheck> NewExternalEntityCheck()
{
  return std::unique_ptr<XmlNodeCheck>(new ExternalEntityCheck);
}

bool IsSafeXmlDocument(const char* fileName, std::string& problem)
{
  return RunXmlCheck(fileName, NewExternalEntityCheck(), problem);
}
}
