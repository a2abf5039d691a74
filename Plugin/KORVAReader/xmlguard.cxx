#include "xmlguard.h"

#include "vtk_libxml2.h"
// clang-format off
#include VTKLIBXML2_HEADER(entities.h)
#include VTKLIBXML2_HEADER(hash.h)
#include VTKLIBXML2_HEADER(parser.h)
#include VTKLIBXML2_HEADER(tree.h)
#include VTKLIBXML2_HEADER(xmlreader.h)
// clang-format on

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
}

namespace korva
{
_xmlTextReader* OpenQuietXmlReader(const char* fileName)
{
  return xmlReaderForFile(
    fileName, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

bool IsSafeXmlDocument(const char* fileName, std::string& problem)
{
  if (!fileName)
  {
    return true;
  }
  // Read only up to the root element: the type declaration comes before it.
  // No external DTD, no entity substitution.
  xmlTextReaderPtr reader = OpenQuietXmlReader(fileName);
  if (!reader)
  {
    return true; // not readable as XML here: the XDMF parser reports that
  }
  int status = 1;
  while ((status = xmlTextReaderRead(reader)) == 1)
  {
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT)
    {
      break;
    }
  }
  xmlDocPtr doc = xmlTextReaderCurrentDoc(reader);
  const std::string entity = doc ? FindExternalEntity(doc->intSubset) : std::string();
  xmlFreeTextReader(reader);
  if (doc)
  {
    xmlFreeDoc(doc);
  }
  if (!entity.empty())
  {
    problem = "the document type declaration defines the external entity \"" + entity +
      "\"; external entities are not allowed in KORVA files";
    return false;
  }
  return true;
}
}
