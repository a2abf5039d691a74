#include "vtkKORVAWriter.h"

#include "korvaguard.h"
#include "korvahdf5errorwatch.h"
#include "korvastagingfolder.h"
#include "korvawriterhelpers.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCellType.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataSet.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPointSet.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStructuredGrid.h"
#include "vtkUnstructuredGrid.h"
#include "vtksys/SystemTools.hxx"

// clang-format off
#include "vtk_xdmf2.h"
#include VTKXDMF2_HEADER(XdmfArray.h)
#include VTKXDMF2_HEADER(XdmfAttribute.h)
#include VTKXDMF2_HEADER(XdmfDOM.h)
#include VTKXDMF2_HEADER(XdmfDataDesc.h)
#include VTKXDMF2_HEADER(XdmfDomain.h)
#include VTKXDMF2_HEADER(XdmfGeometry.h)
#include VTKXDMF2_HEADER(XdmfGrid.h)
#include VTKXDMF2_HEADER(XdmfInformation.h)
#include VTKXDMF2_HEADER(XdmfObject.h)
#include VTKXDMF2_HEADER(XdmfRoot.h)
#include VTKXDMF2_HEADER(XdmfTopology.h)
// clang-format on

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/// How one VTK cell type is written: XDMF topology code, whether the mixed stream (and a
/// homogeneous topology) carries a point count, and the point order when it is not VTK's.
struct CellRule
{
  int VTKType;
  int XdmfType;
  bool WithCount;
  std::vector<int> Order;
};

const std::vector<CellRule>& CellRules()
{
  static const std::vector<CellRule> rules = {
    { VTK_VERTEX, XDMF_POLYVERTEX, true, {} },
    { VTK_POLY_VERTEX, XDMF_POLYVERTEX, true, {} },
    { VTK_LINE, XDMF_POLYLINE, true, {} },
    { VTK_POLY_LINE, XDMF_POLYLINE, true, {} },
    { VTK_TRIANGLE, XDMF_TRI, false, {} },
    { VTK_POLYGON, XDMF_POLYGON, true, {} },
    // Pixels and voxels number their corners row by row, XDMF goes round the face.
    { VTK_PIXEL, XDMF_QUAD, false, { 0, 1, 3, 2 } },
    { VTK_QUAD, XDMF_QUAD, false, {} },
    { VTK_TETRA, XDMF_TET, false, {} },
    { VTK_VOXEL, XDMF_HEX, false, { 0, 1, 3, 2, 4, 5, 7, 6 } },
    { VTK_HEXAHEDRON, XDMF_HEX, false, {} },
    { VTK_WEDGE, XDMF_WEDGE, false, {} },
    { VTK_PYRAMID, XDMF_PYRAMID, false, {} },
    { VTK_QUADRATIC_EDGE, XDMF_EDGE_3, false, {} },
  };
  return rules;
}

const CellRule* FindRule(int vtkType)
{
  for (const CellRule& rule : CellRules())
  {
    if (rule.VTKType == vtkType)
    {
      return &rule;
    }
  }
  return nullptr;
}

/// The point ids of one cell in XDMF order.
void AppendPoints(const CellRule& rule, vtkIdList* points, std::vector<XdmfInt64>& out)
{
  if (rule.Order.empty())
  {
    for (vtkIdType j = 0; j < points->GetNumberOfIds(); ++j)
    {
      out.push_back(points->GetId(j));
    }
    return;
  }
  for (int j : rule.Order)
  {
    out.push_back(points->GetId(j));
  }
}

void AddInformation(xdmf2::XdmfGrid* grid, const std::string& name, const std::string& value)
{
  auto* info = new xdmf2::XdmfInformation;
  info->SetDeleteOnGridDelete(1);
  info->SetName(name.c_str());
  info->SetValue(value.c_str());
  grid->Insert(info);
  // Xdmf2 would put a value of more than 10 characters into the element's text, which the
  // Xdmf3 library refuses to parse: an attribute already set is kept as one.
  info->Set("Value", value.c_str());
}

const int ASCIILightDataLimit = INT_MAX;
const int HDF5LightDataLimit = 100;

/// A copy of a node attribute; the DOM hands out a buffer the caller has to free.
std::string NodeAttribute(xdmf2::XdmfDOM* dom, XdmfXmlNode node, const char* name)
{
  XdmfConstString value = dom->GetAttribute(node, name);
  if (!value)
  {
    return std::string();
  }
  std::string copy(value);
  free(const_cast<char*>(value));
  return copy;
}

/// Whether the DataItem holds its floating-point values as text in the file; `single` tells
/// whether they are declared 4-byte floats (Xdmf's default precision).
bool IsInlineFloat(xdmf2::XdmfDOM* dom, XdmfXmlNode item, bool& single)
{
  const std::string format = NodeAttribute(dom, item, "Format");
  if ((!format.empty() && format != "XML") || NodeAttribute(dom, item, "NumberType") != "Float")
  {
    return false;
  }
  single = NodeAttribute(dom, item, "Precision") != "8";
  return true;
}

std::vector<double> ValuesOf(xdmf2::XdmfArray* array)
{
  std::vector<double> values;
  if (array && array->GetNumberOfElements() > 0)
  {
    values.resize(static_cast<std::size_t>(array->GetNumberOfElements()));
    array->GetValues(0, values.data(), array->GetNumberOfElements());
  }
  return values;
}

/// `text` with each of its values replaced by the next of `values`, printed with the digits
/// that read back to the same number; the blanks (hence the layout) are kept as they are.
/// False when the text does not hold as many values.
bool ReplaceValues(
  const std::string& text, const std::vector<double>& values, bool single, std::string& out)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.precision(
    single ? std::numeric_limits<float>::max_digits10 : std::numeric_limits<double>::max_digits10);
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < text.size())
  {
    if (std::isspace(static_cast<unsigned char>(text[i])))
    {
      stream << text[i++];
      continue;
    }
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
    {
      ++i;
    }
    if (next == values.size())
    {
      return false;
    }
    const double value = values[next++];
    // A 4-byte item reads back the float nearest the value, whose digits are printed.
    stream << (single ? static_cast<double>(static_cast<float>(value)) : value);
  }
  out = stream.str();
  return next == values.size();
}

/// Xdmf2 prints inline values with the default 6 significant digits and offers no way to ask
/// for more: print the item's text again from the full-precision `values()`.
template <typename Values>
bool RewriteDataItem(xdmf2::XdmfDOM* dom, XdmfXmlNode item, Values values)
{
  bool single = false;
  if (!item || !IsInlineFloat(dom, item, single))
  {
    return true;
  }
  // The DOM returns its own buffer for the text: copy it before anything else asks the DOM.
  XdmfConstString cdata = dom->Get(item, "CDATA");
  const std::string text = cdata ? cdata : "";
  std::string rewritten;
  if (!ReplaceValues(text, values(), single, rewritten))
  {
    return false;
  }
  dom->Set(item, "CDATA", rewritten.c_str());
  return true;
}

/// The arrays the geometry writes, one DataItem each, in their order.
std::vector<xdmf2::XdmfArray*> GeometryArrays(xdmf2::XdmfGeometry* geometry)
{
  switch (geometry->GetGeometryType())
  {
    case XDMF_GEOMETRY_NONE:
      return {};
    case XDMF_GEOMETRY_VXVYVZ:
      return { geometry->GetVectorX(), geometry->GetVectorY(), geometry->GetVectorZ() };
    case XDMF_GEOMETRY_VXVY:
      return { geometry->GetVectorX(), geometry->GetVectorY() };
    default:
      return { geometry->GetPoints(0) };
  }
}

/// A regular grid's origin and spacing, kept by the geometry (the items holding them are gone).
bool RewriteOriginAndSpacing(xdmf2::XdmfDOM* dom, xdmf2::XdmfGeometry* geometry)
{
  const std::size_t axes = geometry->GetGeometryType() == XDMF_GEOMETRY_ORIGIN_DXDYDZ ? 3 : 2;
  const double* origin = geometry->GetOrigin();
  const double* spacing = geometry->GetDxDyDz();
  XdmfXmlNode node = geometry->GetElement();
  return RewriteDataItem(dom, dom->FindDataElement(0, node),
           [&] { return std::vector<double>(origin, origin + axes); }) &&
    RewriteDataItem(dom, dom->FindDataElement(1, node),
      [&] { return std::vector<double>(spacing, spacing + axes); });
}

bool RewriteGeometry(xdmf2::XdmfDOM* dom, xdmf2::XdmfGeometry* geometry)
{
  const XdmfInt32 type = geometry->GetGeometryType();
  if (type == XDMF_GEOMETRY_ORIGIN_DXDYDZ || type == XDMF_GEOMETRY_ORIGIN_DXDY)
  {
    return RewriteOriginAndSpacing(dom, geometry);
  }
  const std::vector<xdmf2::XdmfArray*> arrays = GeometryArrays(geometry);
  for (std::size_t i = 0; i < arrays.size(); ++i)
  {
    XdmfXmlNode item = dom->FindDataElement(static_cast<XdmfInt32>(i), geometry->GetElement());
    if (!RewriteDataItem(dom, item, [&] { return ValuesOf(arrays[i]); }))
    {
      return false;
    }
  }
  return true;
}

bool RewriteAttributes(xdmf2::XdmfDOM* dom, xdmf2::XdmfGrid* grid)
{
  for (XdmfInt32 i = 0; i < grid->GetNumberOfAttributes(); ++i)
  {
    xdmf2::XdmfAttribute* attribute = grid->GetAttribute(i);
    XdmfXmlNode item = dom->FindDataElement(0, attribute->GetElement());
    if (!RewriteDataItem(dom, item, [&] { return ValuesOf(attribute->GetValues(0)); }))
    {
      return false;
    }
  }
  return true;
}
}

struct vtkKORVAWriter::Internals
{
  std::unique_ptr<xdmf2::XdmfDomain> Domain;
  /// The domain's grids, deleted before the domain.
  std::vector<std::unique_ptr<xdmf2::XdmfGrid>> Grids;
  /// Copies of the data sets written, whose buffers the Xdmf2 arrays borrow until the end.
  std::vector<vtkSmartPointer<vtkDataSet>> Written;
  /// Topologies whose element size the Xdmf2 library leaves out of the XML, and that size.
  std::vector<std::pair<xdmf2::XdmfTopology*, vtkIdType>> NodesPerElement;
  /// Where the heavy-data file goes (its name in the file is relative to the file's folder).
  std::string HeavyDataPath;
  bool Completed = false;

  void Clear()
  {
    this->Grids.clear();
    this->Domain.reset();
    this->Written.clear();
    this->NodesPerElement.clear();
  }

  /// Xdmf3 refuses poly-vertex, poly-line and polygon topologies without "NodesPerElement".
  void AddNodesPerElement()
  {
    for (const auto& entry : this->NodesPerElement)
    {
      entry.first->Set("NodesPerElement", std::to_string(entry.second).c_str());
    }
  }

  /// Inline floating-point values with as many digits as they need to read back exactly.
  bool WriteFullPrecision(xdmf2::XdmfDOM* dom)
  {
    for (const auto& grid : this->Grids)
    {
      if (!RewriteGeometry(dom, grid->GetGeometry()) || !RewriteAttributes(dom, grid.get()))
      {
        return false;
      }
    }
    return true;
  }
};

vtkStandardNewMacro(vtkKORVAWriter);

vtkTypeBool vtkKORVAWriter::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

vtkKORVAWriter::vtkKORVAWriter()
  : Internal(new Internals)
{
  this->LightDataLimit = ASCIILightDataLimit;
}

vtkKORVAWriter::~vtkKORVAWriter()
{
  this->Internal->Clear();
}

void vtkKORVAWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent
     << "HeavyDataFileName: " << (this->HeavyDataFileName ? this->HeavyDataFileName : "(none)")
     << "\n";
  os << indent << "GridCounter: " << this->GridCounter << "\n";
}

void vtkKORVAWriter::SetFileName(const char* name)
{
  this->Superclass::SetFileName(name);
  if (!name)
  {
    this->SetHeavyDataFileName(nullptr);
    return;
  }
  this->Internal->HeavyDataPath = korva::HeavyDataFileNameFor(name);
  // The file refers to its heavy data by a name relative to its own folder, so the pair moves.
  this->SetHeavyDataFileName(
    vtksys::SystemTools::GetFilenameName(this->Internal->HeavyDataPath).c_str());
  this->SetHeavyDataGroupName("KORVASolution");
}

void vtkKORVAWriter::SetASCII(bool ascii)
{
  this->SetLightDataLimit(ascii ? ASCIILightDataLimit : HDF5LightDataLimit);
}

int vtkKORVAWriter::Write()
{
  return korva::Guarded(
    this, "write", [this] { return this->WriteFiles(); }, [this] { this->Internal->Clear(); });
}

int vtkKORVAWriter::WriteFiles()
{
  if (!korva::HasInputAndFileName(this, this->FileName))
  {
    return 0;
  }
  if (!korva::IsWritingProcess())
  {
    // Without a document to write into, the data pass only updates the input.
    this->Modified();
    this->Update();
    return 1;
  }
  if (!korva::CanWrite(this, this->FileName, this->Internal->HeavyDataPath))
  {
    return 0;
  }
  korva::StagingFolder staging(this->FileName, this->Internal->HeavyDataPath);
  if (!staging.Ready())
  {
    vtkErrorMacro(<< staging.Problem());
    return 0;
  }
  // Always write, even when the input has not changed.
  this->Modified();
  this->GridCounter = 1;
  this->WriteFailed = false;
  this->Internal->Completed = false;
  this->TopologyAtT0.clear();
  this->GeometryAtT0.clear();
  this->UnlabelledDataArrayId = 0;

  delete this->DOM;
  this->DOM = new xdmf2::XdmfDOM;
  // Both files are written into the staging folder under their final names (the heavy data
  // goes to the working directory, named relative to it) and replace the earlier pair only
  // once both are complete.
  this->DOM->SetWorkingDirectory(staging.Path().c_str());

  xdmf2::XdmfRoot root;
  root.SetDOM(this->DOM);
  root.SetVersion(2.2);
  root.Build();
  this->Internal->Domain.reset(new xdmf2::XdmfDomain);
  root.Insert(this->Internal->Domain.get());

  this->Update();

  bool written = this->Internal->Completed && !this->WriteFailed;
  std::string text;
  // The heavy data is written while the document is built (not while the input is updated,
  // whose own HDF5 reads are none of the writer's business); the library does not tell of
  // every HDF5 failure (a full disk among them).
  korva::HDF5ErrorWatch heavyDataErrors(reinterpret_cast<const void*>(&xdmf2::GetGlobalDebug));
  bool built = written && root.Build() == XDMF_SUCCESS;
  if (built)
  {
    this->Internal->AddNodesPerElement();
    built = this->Internal->WriteFullPrecision(this->DOM) && this->Serialize(text);
  }
  if (!written)
  {
    vtkErrorMacro("Nothing written to " << this->FileName << ": the input could not be written");
  }
  else if (!built)
  {
    vtkErrorMacro("Cannot write " << this->FileName);
    written = false;
  }
  else if (heavyDataErrors.Failed())
  {
    vtkErrorMacro("Cannot write " << this->FileName << ": its heavy data could not be written to "
                                  << this->Internal->HeavyDataPath);
    written = false;
  }
  this->Internal->Clear();
  if (written &&
    (!staging.WriteStagedFile(text) ||
      !staging.MoveIntoPlace(this->LightDataLimit < ASCIILightDataLimit)))
  {
    vtkErrorMacro(<< staging.Problem());
    written = false;
  }
  return written ? 1 : 0;
}

bool vtkKORVAWriter::Serialize(std::string& text)
{
  // The library writes to its output stream without looking whether that worked: the text is
  // taken from it here and written by the staging folder, which does.
  std::ostringstream stream;
  this->DOM->SetOutput(&stream);
  const bool serialized = this->DOM->GenerateHead() == XDMF_SUCCESS &&
    this->DOM->Puts(this->DOM->Serialize()) == XDMF_SUCCESS;
  // The document would delete a stream of its own when it is deleted.
  this->DOM->SetOutput(&std::cout);
  text = stream.str();
  return serialized && !text.empty();
}

xdmf2::XdmfGrid* vtkKORVAWriter::NewDomainGrid()
{
  auto* grid = new xdmf2::XdmfGrid;
  grid->SetDeleteOnGridDelete(true);
  this->Internal->Domain->Insert(grid);
  this->Internal->Grids.emplace_back(grid);
  return grid;
}

int vtkKORVAWriter::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  if (!this->Internal->Domain)
  {
    // Only Write() sets up a document to write into.
    return 1;
  }
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  if (!input)
  {
    vtkErrorMacro("No input data to write");
    this->WriteFailed = true;
    return 0;
  }
  if (!this->WriteDataSet(input, this->NewDomainGrid()))
  {
    this->WriteFailed = true;
  }
  this->Internal->Completed = true;
  return this->WriteFailed ? 0 : 1;
}

int vtkKORVAWriter::WriteCompositeDataSet(vtkCompositeDataSet* dobj, xdmf2::XdmfGrid* grid)
{
  std::vector<vtkDataObject*> blocks;
  korva::CollectBlocks(dobj, blocks);
  if (blocks.empty())
  {
    vtkErrorMacro("The composite input holds no data set to write");
    this->WriteFailed = true;
    return 0;
  }
  // One sibling grid per block, each a KORVA dim; the first uses the grid made for the input.
  for (std::size_t b = 0; b < blocks.size(); ++b)
  {
    this->WriteDataSet(blocks[b], b == 0 ? grid : this->NewDomainGrid());
  }
  return this->WriteFailed ? 0 : 1;
}

namespace
{
/// A shallow copy of the array under the given name (the input keeps its own).
vtkSmartPointer<vtkDataArray> Named(vtkDataArray* array, const char* name)
{
  vtkSmartPointer<vtkDataArray> copy;
  copy.TakeReference(array->NewInstance());
  copy->ShallowCopy(array);
  copy->SetName(name);
  return copy;
}
}

vtkDataSet* vtkKORVAWriter::WithNamedGeometry(vtkDataSet* ds)
{
  // Heavy-data datasets are named after the arrays: unnamed points or coordinates would all
  // land on the group itself and overwrite each other.
  vtkSmartPointer<vtkDataSet> copy;
  copy.TakeReference(ds->NewInstance());
  copy->ShallowCopy(ds);
  if (auto* pointSet = vtkPointSet::SafeDownCast(copy))
  {
    if (vtkPoints* points = pointSet->GetPoints())
    {
      vtkNew<vtkPoints> named;
      named->SetData(Named(points->GetData(), "Points"));
      pointSet->SetPoints(named);
    }
  }
  else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(copy))
  {
    rectilinear->SetXCoordinates(Named(rectilinear->GetXCoordinates(), "X"));
    rectilinear->SetYCoordinates(Named(rectilinear->GetYCoordinates(), "Y"));
    rectilinear->SetZCoordinates(Named(rectilinear->GetZCoordinates(), "Z"));
  }
  this->Internal->Written.push_back(copy);
  return copy;
}

void vtkKORVAWriter::WriteInformation(vtkDataSet* ds, xdmf2::XdmfGrid* grid)
{
  const std::vector<korva::CoordinateTitle> titles = korva::CoordinateTitles(ds->GetFieldData());
  AddInformation(grid, "Dims", std::to_string(titles.size()));
  for (std::size_t i = 0; i < titles.size(); ++i)
  {
    AddInformation(grid, "Dim" + std::to_string(i), titles[i].Name);
    AddInformation(grid, "Unit" + std::to_string(i), titles[i].Unit);
  }
}

int vtkKORVAWriter::WriteAtomicDataSet(vtkDataObject* dobj, xdmf2::XdmfGrid* grid)
{
  vtkDataSet* ds = vtkDataSet::SafeDownCast(dobj);
  if (!ds)
  {
    vtkErrorMacro("Can not convert " << dobj->GetClassName() << " to XDMF yet.");
    this->WriteFailed = true;
    return 0;
  }
  ds = this->WithNamedGeometry(ds);
  const std::string name = korva::GridName(this->GridCounter++);
  grid->SetName(name.c_str());
  this->SetHeavyDataGroupName(name.c_str());
  this->WriteInformation(ds, grid);

  vtkIdType PRank = 3;
  vtkIdType CRank = 3;
  vtkIdType PDims[3] = { 0, 0, 0 };
  vtkIdType CDims[3] = { 0, 0, 0 };
  if (!this->CreateTopology(ds, grid, PDims, CDims, PRank, CRank, nullptr))
  {
    this->WriteFailed = true;
    return 0;
  }
  grid->GetTopology()->SetLightDataLimit(this->LightDataLimit);
  if (!this->CreateGeometry(ds, grid, nullptr))
  {
    vtkErrorMacro("Cannot write the points of grid " << name);
    this->WriteFailed = true;
    return 0;
  }
  // Field data only gives the coordinate titles; it is not written as attributes.
  // Plain field data: the base class marks arrays that are no active attribute with an
  // attribute type "None", which XDMF readers reject; without it the type follows the width.
  vtkNew<vtkFieldData> cellArrays;
  cellArrays->ShallowCopy(ds->GetCellData());
  vtkNew<vtkFieldData> pointArrays;
  pointArrays->ShallowCopy(ds->GetPointData());
  this->WriteArrays(cellArrays, grid, XDMF_ATTRIBUTE_CENTER_CELL, CRank, CDims, "Cell");
  this->WriteArrays(pointArrays, grid, XDMF_ATTRIBUTE_CENTER_NODE, PRank, PDims, "Node");
  return 1;
}

int vtkKORVAWriter::CreateTopology(vtkDataSet* ds, xdmf2::XdmfGrid* grid, vtkIdType PDims[3],
  vtkIdType CDims[3], vtkIdType& PRank, vtkIdType& CRank, void*)
{
  grid->SetGridType(XDMF_GRID_UNIFORM);
  std::string heavyName;
  if (this->HeavyDataFileName)
  {
    heavyName = std::string(this->HeavyDataFileName) + ":" +
      (this->HeavyDataGroupName ? this->HeavyDataGroupName : "") + "/Topology";
  }
  xdmf2::XdmfTopology* topology = grid->GetTopology();
  switch (ds->GetDataObjectType())
  {
    case VTK_STRUCTURED_POINTS:
    case VTK_IMAGE_DATA:
    case VTK_UNIFORM_GRID:
      topology->SetTopologyType(XDMF_3DCORECTMESH);
      topology->SetLightDataLimit(this->LightDataLimit);
      return this->WriteStructuredTopology(ds, topology, PDims, CDims);
    case VTK_RECTILINEAR_GRID:
      topology->SetTopologyType(XDMF_3DRECTMESH);
      return this->WriteStructuredTopology(ds, topology, PDims, CDims);
    case VTK_STRUCTURED_GRID:
      return this->WriteStructuredTopology(ds, topology, PDims, CDims);
    case VTK_POLY_DATA:
    case VTK_UNSTRUCTURED_GRID:
      PRank = 1;
      PDims[0] = ds->GetNumberOfPoints();
      CRank = 1;
      CDims[0] = ds->GetNumberOfCells();
      return this->WriteCellTopology(ds, topology, heavyName.empty() ? nullptr : heavyName.c_str());
    default:
      // A grid without topology would lose the cells: refuse rather than write it.
      vtkErrorMacro("Unrecognized dataset type " << ds->GetClassName() << ": cannot be written");
      return 0;
  }
}

bool vtkKORVAWriter::WriteStructuredTopology(
  vtkDataSet* ds, xdmf2::XdmfTopology* topology, vtkIdType PDims[3], vtkIdType CDims[3])
{
  int extent[6] = { 0, -1, 0, -1, 0, -1 };
  if (auto* image = vtkImageData::SafeDownCast(ds))
  {
    image->GetExtent(extent);
  }
  else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(ds))
  {
    rectilinear->GetExtent(extent);
  }
  else
  {
    vtkStructuredGrid::SafeDownCast(ds)->GetExtent(extent);
  }
  // XDMF lists the slowest axis first: (nz, ny, nx).
  std::vector<XdmfInt64> counts = { extent[5] - extent[4] + 1, extent[3] - extent[2] + 1,
    extent[1] - extent[0] + 1 };
  if (auto* structured = vtkStructuredGrid::SafeDownCast(ds))
  {
    const int rank = structured->GetDataDimension();
    if (rank != 2 && rank != 3)
    {
      vtkErrorMacro("Structured Grid Dimensions can be 2 or 3: " << rank << " found");
      return false;
    }
    // A flat grid too keeps its three counts: the readers take the two counts of a 2DSMesh
    // for the Y and Z axes, which would permute the axes of a grid flat in Z (or X, or Y).
    topology->SetTopologyType(XDMF_3DSMESH);
  }
  topology->GetShapeDesc()->SetShape(static_cast<XdmfInt32>(counts.size()), counts.data());
  for (std::size_t i = 0; i < counts.size(); ++i)
  {
    PDims[i] = counts[i];
    // A flat axis still holds one layer of cells.
    CDims[i] = std::max<vtkIdType>(1, counts[i] - 1);
  }
  return true;
}

bool vtkKORVAWriter::WriteCellTopology(
  vtkDataSet* ds, xdmf2::XdmfTopology* topology, const char* heavyName)
{
  const vtkIdType cells = ds->GetNumberOfCells();
  // Cells grouped by (type, number of points); one group means a homogeneous topology.
  std::map<std::pair<int, vtkIdType>, vtkIdType> groups;
  vtkNew<vtkIdList> points;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    ds->GetCellPoints(c, points);
    const int type = ds->GetCellType(c);
    const bool strip = type == VTK_TRIANGLE_STRIP;
    if ((!FindRule(type) && !strip) || (strip && points->GetNumberOfIds() != 3))
    {
      // XDMF has no code for this cell: writing it would corrupt the connectivity.
      vtkErrorMacro("Cell " << c << " of type " << type << " cannot be written to XDMF");
      return false;
    }
    ++groups[{ strip ? VTK_TRIANGLE : type, points->GetNumberOfIds() }];
  }
  topology->SetNumberOfElements(cells);
  xdmf2::XdmfArray* connectivity = topology->GetConnectivity();
  connectivity->SetHeavyDataSetName(heavyName);
  connectivity->SetNumberType(XDMF_INT64_TYPE);

  std::vector<XdmfInt64> ids;
  if (groups.size() == 1)
  {
    const CellRule* rule = FindRule(groups.begin()->first.first);
    const vtkIdType perCell = groups.begin()->first.second;
    topology->SetTopologyType(rule->XdmfType);
    if (rule->WithCount)
    {
      topology->SetNodesPerElement(perCell);
      this->Internal->NodesPerElement.emplace_back(topology, perCell);
    }
    for (vtkIdType c = 0; c < cells; ++c)
    {
      ds->GetCellPoints(c, points);
      AppendPoints(*rule, points, ids);
    }
    XdmfInt64 shape[2] = { cells, perCell };
    connectivity->SetShape(2, shape);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
      connectivity->SetValue(static_cast<XdmfInt64>(i), ids[i]);
    }
    return true;
  }

  topology->SetTopologyType(XDMF_MIXED);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    ds->GetCellPoints(c, points);
    const int type = ds->GetCellType(c);
    const CellRule* rule = FindRule(type == VTK_TRIANGLE_STRIP ? VTK_TRIANGLE : type);
    ids.push_back(rule->XdmfType);
    if (rule->WithCount)
    {
      ids.push_back(points->GetNumberOfIds());
    }
    AppendPoints(*rule, points, ids);
  }
  vtkNew<vtkIdTypeArray> stream;
  stream->SetName("Topo");
  stream->SetNumberOfValues(static_cast<vtkIdType>(ids.size()));
  std::copy(ids.begin(), ids.end(), stream->GetPointer(0));
  vtkIdType length = stream->GetNumberOfValues();
  this->ConvertVToXArray(stream, connectivity, 1, &length, 2, heavyName);
  return true;
}
