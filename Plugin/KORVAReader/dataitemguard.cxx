#include "dataitemguard.h"
#include "xmlguard.h"

#include "vtk_libxml2.h"
#include "vtksys/SystemTools.hxx"
// clang-format off
#include VTKLIBXML2_HEADER(xmlreader.h)
// clang-format on
#include "vtk_xdmf2.h"
// clang-format off
#include VTKXDMF2_HEADER(XdmfAttribute.h)
#include VTKXDMF2_HEADER(XdmfGeometry.h)
#include VTKXDMF2_HEADER(XdmfGrid.h)
#include VTKXDMF2_HEADER(XdmfObject.h)
#include VTKXDMF2_HEADER(XdmfTopology.h)
// clang-format on

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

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

/// The product of the whole numbers in text, or false when one is not a number or it
/// overflows.
bool Product(const std::string& text, unsigned long long& product)
{
  std::istringstream stream(text);
  std::string token;
  product = 1;
  while (stream >> token)
  {
    if (token.empty() || token.size() > 19 ||
      token.find_first_not_of("0123456789") != std::string::npos)
    {
      return false;
    }
    const unsigned long long value = std::stoull(token);
    if (value != 0 && product > ~0ULL / value)
    {
      return false;
    }
    product *= value;
  }
  return true;
}

/// The cells a Topology declares: NumberOfElements (or a one-number Dimensions) and the nodes of
/// each, from NodesPerElement or else the count the Xdmf2 library gives the type (0 for Mixed).
struct DeclaredCells
{
  unsigned long long Elements = 0;
  unsigned long long Nodes = 0;
};

/// The cells the Topology at the reader declares, or an error text when they are not numbers.
std::string TopologyCells(xmlTextReaderPtr reader, const std::string& type, DeclaredCells& cells)
{
  cells = DeclaredCells();
  std::string elements, nodes;
  if (!Attribute(reader, "NumberOfElements", elements) &&
    !(Attribute(reader, "Dimensions", elements) && IsShapeText(elements) &&
      elements.find_first_of(" \t\r\n") == std::string::npos))
  {
    return std::string();
  }
  if (!Attribute(reader, "NodesPerElement", nodes))
  {
    xdmf2::XdmfTopology topology;
    topology.SetTopologyTypeFromString(type.c_str());
    nodes = std::to_string(std::max<XdmfInt32>(topology.GetNodesPerElement(), 0));
  }
  unsigned long long product = 0;
  if (!Product(elements, cells.Elements) || !Product(nodes, cells.Nodes) ||
    !Product(elements + " " + nodes, product))
  {
    return "a Topology declares " + elements + " elements of " + nodes + " nodes";
  }
  return std::string();
}

/// Empty when the Topology at the reader names its type (the Xdmf2 library frees the grids of
/// a collection twice over one that does not) and declares whole numbers, else what is wrong.
std::string TopologyProblem(xmlTextReaderPtr reader, DeclaredCells& cells)
{
  cells = DeclaredCells();
  std::string value;
  if (Attribute(reader, "Reference", value))
  {
    return std::string();
  }
  if (!Attribute(reader, "TopologyType", value) && !Attribute(reader, "Type", value))
  {
    return "a Topology has no TopologyType";
  }
  return TopologyCells(reader, value, cells);
}

/// Data items a geometry of this type needs (0 when the type is not checked here).
int NeededGeometryItems(const std::string& type)
{
  if (type == "X_Y_Z")
  {
    return 3;
  }
  if (type == "X_Y" || type == "VXVY" || type == "VXVYVZ" || type == "ORIGIN_DXDY" ||
    type == "ORIGIN_DXDYDZ")
  {
    return 2;
  }
  return 0;
}

/// Data items a geometry of this type takes at most (0 when the type is not checked here): the
/// Xdmf2 library reads the points of one item and counts them from another.
int MostGeometryItems(const std::string& type)
{
  if (type == "XYZ" || type == "XY")
  {
    return 1;
  }
  if (type == "X_Y" || type == "VXVY" || type == "ORIGIN_DXDY" || type == "ORIGIN_DXDYDZ")
  {
    return 2;
  }
  return type == "X_Y_Z" || type == "VXVYVZ" ? 3 : 0;
}

/// Whether a geometry of this type stores each coordinate of the points in an item of its own.
bool SplitsCoordinates(const std::string& type)
{
  return type == "X_Y_Z" || type == "X_Y";
}

/// Empty when the items of a geometry of separate coordinates declare as many values each: the
/// XDMF libraries interlace them as they are, into points made of several points' values.
std::string SplitCoordinatesProblem(
  const std::string& type, const std::vector<unsigned long long>& values)
{
  if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end())
  {
    return std::string();
  }
  std::string sizes;
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    sizes += (i == 0 ? "" : i + 1 == values.size() ? " and " : ", ") + std::to_string(values[i]);
  }
  return "a Geometry of type " + type + " holds coordinate arrays of " + sizes +
    " values, where every point needs one value of each";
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
  unsigned long long values = 0;
  if (!IsShapeText(value) || !Product(value, values))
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

/// Empty when the topology's data item holds at least the connectivity its Topology declares;
/// the XDMF libraries would otherwise size the cells from the declaration and read past it. The
/// Xdmf2 library takes the nodes of each cell from the second of two Dimensions when there are
/// two.
std::string ConnectivityProblem(xmlTextReaderPtr reader, const DeclaredCells& cells)
{
  std::string dimensions;
  unsigned long long held = 0;
  if (Attribute(reader, "Reference", dimensions) || !Attribute(reader, "Dimensions", dimensions) ||
    !Product(dimensions, held))
  {
    return std::string();
  }
  std::istringstream shape(dimensions);
  unsigned long long rows = 0, columns = 0, more = 0;
  const bool matrix = (shape >> rows >> columns) && !(shape >> more);
  const unsigned long long nodes = matrix ? std::max(cells.Nodes, columns) : cells.Nodes;
  unsigned long long declared = 0;
  const bool fits = Product(std::to_string(cells.Elements) + " " + std::to_string(nodes), declared);
  if (fits && held >= declared)
  {
    return std::string();
  }
  return "a Topology declares " + std::to_string(cells.Elements) + " elements of " +
    std::to_string(nodes) + " nodes but its DataItem holds " + std::to_string(held) +
    " connectivity values";
}

/// Looks at every data item, topology, geometry and attribute as the file streams by.
class DescribedDataItemsCheck : public korva::XmlNodeCheck
{
public:
  bool Visit(xmlTextReaderPtr reader) override
  {
    const int type = xmlTextReaderNodeType(reader);
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    const bool holds =
      xmlStrEqual(name, BAD_CAST "Attribute") || xmlStrEqual(name, BAD_CAST "Geometry");
    std::string found;
    if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "DataItem"))
    {
      found = this->VisitDataItem(reader);
    }
    else if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "Topology"))
    {
      this->TopologyDepth = xmlTextReaderDepth(reader);
      found = TopologyProblem(reader, this->TopologyCells);
    }
    else if (type == XML_READER_TYPE_ELEMENT && holds)
    {
      found = this->VisitHolder(reader, name);
    }
    else if (type == XML_READER_TYPE_END_ELEMENT && holds)
    {
      found = this->LeaveHolder(name);
    }
    if (!found.empty())
    {
      this->Found =
        found + " (line " + std::to_string(xmlTextReaderGetParserLineNumber(reader)) + ")";
    }
    return found.empty();
  }

private:
  std::string VisitDataItem(xmlTextReaderPtr reader)
  {
    std::string found = DataItemProblem(reader);
    const bool held = xmlTextReaderDepth(reader) == this->HolderDepth + 1;
    this->HolderHasItem = this->HolderHasItem || held;
    this->GeometryItems += held ? 1 : 0;
    std::string dimensions;
    unsigned long long values = 0;
    if (held && SplitsCoordinates(this->GeometryType) &&
      Attribute(reader, "Dimensions", dimensions) && Product(dimensions, values))
    {
      this->CoordinateValues.push_back(values);
    }
    if (found.empty() && this->TopologyCells.Elements > 0 && this->TopologyCells.Nodes > 0 &&
      xmlTextReaderDepth(reader) == this->TopologyDepth + 1)
    {
      found = ConnectivityProblem(reader, this->TopologyCells);
      this->TopologyCells = DeclaredCells(); // the first data item holds the connectivity
    }
    return found;
  }

  std::string VisitHolder(xmlTextReaderPtr reader, const xmlChar* name)
  {
    std::string reference;
    const bool referenced = Attribute(reader, "Reference", reference);
    this->Holder =
      xmlStrEqual(name, BAD_CAST "Geometry") ? BAD_CAST "Geometry" : BAD_CAST "Attribute";
    this->HolderDepth = referenced ? -1 : xmlTextReaderDepth(reader);
    this->HolderHasItem = false;
    this->GeometryItems = 0;
    this->CoordinateValues.clear();
    this->GeometryType = "XYZ";
    if (xmlStrEqual(this->Holder, BAD_CAST "Geometry"))
    {
      Attribute(reader, "GeometryType", this->GeometryType) ||
        Attribute(reader, "Type", this->GeometryType);
    }
    return !referenced && xmlTextReaderIsEmptyElement(reader) == 1 ? this->NoItem() : std::string();
  }

  std::string LeaveHolder(const xmlChar* name)
  {
    std::string found =
      this->HolderDepth < 0 || this->HolderHasItem ? std::string() : this->NoItem();
    const int needed =
      xmlStrEqual(name, BAD_CAST "Geometry") ? NeededGeometryItems(this->GeometryType) : 0;
    if (found.empty() && this->HolderDepth >= 0 && this->GeometryItems < needed)
    {
      found = "a Geometry of type " + this->GeometryType + " holds " +
        std::to_string(this->GeometryItems) + " DataItem(s) but needs " + std::to_string(needed);
    }
    const int most =
      xmlStrEqual(name, BAD_CAST "Geometry") ? MostGeometryItems(this->GeometryType) : 0;
    if (found.empty() && this->HolderDepth >= 0 && most > 0 && this->GeometryItems > most)
    {
      found = "a Geometry of type " + this->GeometryType + " holds " +
        std::to_string(this->GeometryItems) + " DataItems but takes at most " +
        std::to_string(most);
    }
    if (found.empty() && this->HolderDepth >= 0)
    {
      found = SplitCoordinatesProblem(this->GeometryType, this->CoordinateValues);
    }
    this->HolderDepth = -1;
    return found;
  }

  std::string NoItem() const
  {
    return std::string(this->Holder && xmlStrEqual(this->Holder, BAD_CAST "Geometry")
               ? "a Geometry"
               : "an Attribute") +
      " has no DataItem";
  }

  // The Attribute or Geometry being read (none outside one), its depth and whether it held a
  // data item: the Xdmf2 library reads the shape of an item it does not have.
  const xmlChar* Holder = nullptr;
  int HolderDepth = -1;
  bool HolderHasItem = false;
  // Data items a Geometry holds and needs for its type: the XDMF libraries take the arrays of
  // separate coordinates, or an origin and spacings, without counting them.
  int GeometryItems = 0;
  std::string GeometryType;
  // Values each coordinate array of a geometry of separate coordinates declares.
  std::vector<unsigned long long> CoordinateValues;
  // The depth of the Topology being read (-1 outside one) and the cells it declares.
  int TopologyDepth = -1;
  DeclaredCells TopologyCells;
};
}

namespace
{
/// Nodes of a cell of this Xdmf2 mixed-topology code: 0 when a count follows the code, -1 for a
/// code the Xdmf2 reader does not know (it then stops reading the cells).
int MixedCellNodes(long long code)
{
  switch (code)
  {
    case XDMF_POLYVERTEX:
    case XDMF_POLYLINE:
    case XDMF_POLYGON:
      return 0;
    case XDMF_TRI:
    case XDMF_EDGE_3:
      return 3;
    case XDMF_QUAD:
    case XDMF_TET:
      return 4;
    case XDMF_PYRAMID:
      return 5;
    case XDMF_WEDGE:
    case XDMF_TRI_6:
      return 6;
    case XDMF_HEX:
    case XDMF_QUAD_8:
      return 8;
    case XDMF_QUAD_9:
      return 9;
    case XDMF_TET_10:
      return 10;
    case XDMF_PYRAMID_13:
      return 13;
    case XDMF_WEDGE_15:
      return 15;
    case XDMF_WEDGE_18:
      return 18;
    case XDMF_HEX_20:
      return 20;
    case XDMF_HEX_24:
      return 24;
    case XDMF_HEX_27:
      return 27;
    default:
      return -1;
  }
}

/// Walks the inline connectivity of every Mixed topology as it streams by: the Xdmf2 reader
/// takes as many cells as the Topology declares and reads past connectivity that holds fewer.
class MixedCellsCheck : public korva::XmlNodeCheck
{
public:
  bool Visit(xmlTextReaderPtr reader) override
  {
    const int type = xmlTextReaderNodeType(reader);
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "Topology"))
    {
      this->StartTopology(reader);
    }
    else if (type == XML_READER_TYPE_ELEMENT && xmlStrEqual(name, BAD_CAST "DataItem"))
    {
      this->InCells = this->Declared > 0 && xmlTextReaderDepth(reader) == this->TopologyDepth + 1;
      std::string format = "XML";
      Attribute(reader, "Format", format);
      this->InCells = this->InCells && format == "XML";
      this->TopologyDepth = -1; // the first data item holds the connectivity
    }
    else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && this->InCells)
    {
      const xmlChar* text = xmlTextReaderConstValue(reader);
      this->AddText(text ? reinterpret_cast<const char*>(text) : "");
    }
    else if (type == XML_READER_TYPE_END_ELEMENT && xmlStrEqual(name, BAD_CAST "DataItem") &&
      this->InCells)
    {
      this->EndValue();
      this->InCells = false;
      if (this->Cells < this->Declared && !this->Stopped)
      {
        this->Found = "a Mixed Topology declares " + std::to_string(this->Declared) +
          " cells but its connectivity holds " + std::to_string(this->Cells) + " (line " +
          std::to_string(xmlTextReaderGetParserLineNumber(reader)) + ")";
      }
      this->Declared = 0;
    }
    return this->Found.empty();
  }

private:
  void StartTopology(xmlTextReaderPtr reader)
  {
    *this = MixedCellsCheck();
    std::string type;
    DeclaredCells cells;
    if ((Attribute(reader, "TopologyType", type) || Attribute(reader, "Type", type)) &&
      vtksys::SystemTools::LowerCase(type) == "mixed" && TopologyCells(reader, type, cells).empty())
    {
      this->Declared = cells.Elements;
      this->TopologyDepth = xmlTextReaderDepth(reader);
    }
  }

  void AddText(const char* text)
  {
    for (const char* c = text; *c; ++c)
    {
      if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')
      {
        this->EndValue();
      }
      else if (this->Value.size() < 64)
      {
        this->Value += *c;
      }
    }
  }

  /// Takes the value just read as the next code, count or point of the cells.
  void EndValue()
  {
    if (this->Value.empty() || this->Stopped || this->Cells >= this->Declared)
    {
      this->Value.clear();
      return;
    }
    double number = 0.0;
    const char* end = this->Value.c_str() + this->Value.size();
    const bool read = std::from_chars(this->Value.c_str(), end, number).ptr == end;
    this->Value.clear();
    const long long value = read && std::abs(number) < 1e18 ? static_cast<long long>(number) : -1;
    if (this->Points > 0)
    {
      --this->Points;
    }
    else if (this->CountNext)
    {
      this->CountNext = false;
      this->Points = std::max(value, 0LL);
    }
    else
    {
      const int nodes = MixedCellNodes(value);
      this->Stopped = nodes < 0;
      this->CountNext = nodes == 0;
      this->Points = std::max(nodes, 0);
    }
    if (!this->Stopped && !this->CountNext && this->Points == 0)
    {
      ++this->Cells;
    }
  }

  int TopologyDepth = -1;
  unsigned long long Declared = 0; ///< cells of the Mixed topology being read, 0 outside one
  bool InCells = false;
  std::string Value;
  unsigned long long Cells = 0; ///< cells complete so far
  long long Points = 0;         ///< points the current cell still needs
  bool CountNext = false;       ///< the next value is the point count of the current cell
  bool Stopped = false;         ///< an unknown code, where the Xdmf2 reader stops too
};
}

namespace korva
{
std::unique_ptr<XmlNodeCheck> NewDescribedDataItemsCheck()
{
  return std::unique_ptr<XmlNodeCheck>(new DescribedDataItemsCheck);
}

std::unique_ptr<XmlNodeCheck> NewMixedCellsCheck()
{
  return std::unique_ptr<XmlNodeCheck>(new MixedCellsCheck);
}

bool HasDescribedDataItems(const char* fileName, std::string& problem)
{
  return RunXmlCheck(fileName, NewDescribedDataItemsCheck(), problem);
}
}

namespace
{
const char* const UnknownToXdmf2 = " that the older reader does not know";

/// Empty when the Xdmf2 library knows the type and the centre of the Attribute at the reader,
/// else what is wrong: on an unknown centre it leaves the attribute's centre unset and reads it.
std::string Xdmf2AttributeProblem(xmlTextReaderPtr reader)
{
  std::string value;
  xdmf2::XdmfAttribute attribute;
  if ((Attribute(reader, "AttributeType", value) || Attribute(reader, "Type", value)) &&
    attribute.SetAttributeTypeFromString(value.c_str()) == XDMF_FAIL)
  {
    return "an AttributeType \"" + value + "\"" + UnknownToXdmf2;
  }
  if (Attribute(reader, "Center", value) &&
    attribute.SetAttributeCenterFromString(value.c_str()) == XDMF_FAIL)
  {
    return "a Center \"" + value + "\"" + UnknownToXdmf2;
  }
  return std::string();
}

/// Empty when the Xdmf2 library knows the type names of the element at the reader (or it has
/// none), else what is wrong.
std::string Xdmf2TypeProblem(xmlTextReaderPtr reader, const xmlChar* name)
{
  if (xmlStrEqual(name, BAD_CAST "Attribute"))
  {
    return Xdmf2AttributeProblem(reader);
  }
  std::string type;
  const std::string item =
    xmlStrEqual(name, BAD_CAST "DataItem") && Attribute(reader, "ItemType", type)
    ? vtksys::SystemTools::LowerCase(type)
    : std::string();
  if (item == "function" || item == "hyperslab")
  {
    // It frees a Function's parsed expression with a call that did not allocate it, and copies
    // a HyperSlab into the array its Dimensions size, whatever the selection holds.
    return "a " + type + " DataItem, which the older reader cannot read safely";
  }
  const auto named = [&](const char* attribute, const char* alias)
  { return Attribute(reader, attribute, type) || (alias && Attribute(reader, alias, type)); };
  const auto unknown = [&](const char* what)
  { return std::string("a ") + what + " \"" + type + "\"" + UnknownToXdmf2; };
  if (xmlStrEqual(name, BAD_CAST "Topology") && named("TopologyType", "Type"))
  {
    xdmf2::XdmfTopology topology;
    return topology.SetTopologyTypeFromString(type.c_str()) == XDMF_FAIL ? unknown("TopologyType")
                                                                         : std::string();
  }
  if (xmlStrEqual(name, BAD_CAST "Geometry") && named("GeometryType", "Type"))
  {
    xdmf2::XdmfGeometry geometry;
    return geometry.SetGeometryTypeFromString(type.c_str()) == XDMF_FAIL ? unknown("GeometryType")
                                                                         : std::string();
  }
  if (xmlStrEqual(name, BAD_CAST "Grid"))
  {
    xdmf2::XdmfGrid grid;
    if (named("GridType", "Type") && grid.SetGridTypeFromString(type.c_str()) == XDMF_FAIL)
    {
      return unknown("GridType");
    }
    if (named("CollectionType", nullptr) &&
      grid.SetCollectionTypeFromString(type.c_str()) == XDMF_FAIL)
    {
      return unknown("CollectionType");
    }
  }
  return std::string();
}
}

namespace korva
{
bool HasXdmf2Types(const char* fileName, std::string& problem, const std::string* text)
{
  xmlTextReaderPtr reader = fileName ? OpenQuietXmlReader(fileName, text) : nullptr;
  if (!reader)
  {
    return true; // not readable as XML here: the Xdmf2 parser reports that
  }
  std::string found;
  int line = 0;
  int status = 1;
  while (found.empty() && (status = xmlTextReaderRead(reader)) == 1)
  {
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT)
    {
      line = xmlTextReaderGetParserLineNumber(reader);
      found = Xdmf2TypeProblem(reader, xmlTextReaderConstLocalName(reader));
    }
  }
  xmlFreeTextReader(reader);
  if (!found.empty())
  {
    problem = found + " (line " + std::to_string(line) + ")";
    return false;
  }
  if (status < 0)
  {
    // The Xdmf2 parser recovers from such errors and reads what no check here has seen.
    problem = "the file is not well-formed XML (line " + std::to_string(line) + ")";
    return false;
  }
  return true;
}
}
