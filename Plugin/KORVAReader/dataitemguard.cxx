#include "dataitemguard.h"
#include "xmlguard.h"

#include "vtk_libxml2.h"
// clang-format off
#include VTKLIBXML2_HEADER(xmlreader.h)
// clang-format on
#include "vtk_xdmf2.h"
// clang-format off
#include VTKXDMF2_HEADER(XdmfObject.h)
// clang-format on

#include <sstream>

namespace
{
/// The value of an attribute of the reader's current element, and whether it is there.
bool Attribute(xmlTextReaderPtr reader, const char* name, std::string& value)
{
  xmlChar* text = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  if (!text)
  {
    return false;
  }
  value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return true;
}

bool IsShapeText(const std::string& text)
{
  std::istringstream stream(text);
  std::string token;
  int rank = 0;
  while (stream >> token)
  {
    if (token.find_first_not_of("0123456789") != std::string::npos)
    {
      return false;
    }
    ++rank;
  }
  return rank >= 1 && rank <= XDMF_MAX_DIMENSION;
}

/// Empty when the data item at the reader is described well enough, else what is wrong.
std::string DataItemProblem(xmlTextReaderPtr reader)
{
  std::string value;
  if (Attribute(reader, "Reference", value))
  {
    return std::string(); // the item it points to is checked where it stands
  }
  if (!Attribute(reader, "Dimensions", value))
  {
    return "a DataItem has no Dimensions";
  }
  if (!IsShapeText(value))
  {
    return "a DataItem has Dimensions \"" + value + "\"";
  }
  std::string format = "XML";
  Attribute(reader, "Format", format);
  if (format == "XML" && xmlTextReaderIsEmptyElement(reader) == 1)
  {
    return "an inline DataItem has no values";
  }
  return std::string();
}
}

namespace korva
{
bool HasDescribedDataItems(const char* fileName, std::string& problem)
{
  if (!fileName)
  {
    return true;
  }
  xmlTextReaderPtr reader = OpenQuietXmlReader(fileName);
  if (!reader)
  {
    return true; // not readable as XML here: the XDMF parser reports that
  }
  std::string found;
  int line = 0;
  // The depth of the Attribute being read (-1 outside one) and whether it held a data item.
  int attributeDepth = -1;
  bool attributeHasItem = false;
  while (found.empty() && xmlTextReaderRead(reader) == 1)
  {
    const int type = xmlTextReaderNodeType(reader);
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    line = xmlTextReaderGetParserLineNumber(reader);
    if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "DataItem"))
    {
      found = DataItemProblem(reader);
      attributeHasItem = attributeHasItem || xmlTextReaderDepth(reader) == attributeDepth + 1;
    }
    else if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "Attribute"))
    {
      attributeDepth = xmlTextReaderDepth(reader);
      attributeHasItem = false;
      if (xmlTextReaderIsEmptyElement(reader) == 1)
      {
        found = "an Attribute has no DataItem";
      }
    }
    else if (type == XML_READER_TYPE_END_ELEMENT && xmlStrEqual(name, BAD_CAST "Attribute"))
    {
      found = attributeHasItem ? std::string() : "an Attribute has no DataItem";
      attributeDepth = -1;
    }
  }
  xmlFreeTextReader(reader);
  if (!found.empty())
  {
    problem = found + " (line " + std::to_string(line) + ")";
    return false;
  }
  return true;
}
}
