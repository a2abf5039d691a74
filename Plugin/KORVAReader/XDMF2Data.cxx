/*
 * Serves the KORVA queries for grids, arrays and statuses from a document parsed by the Xdmf2
 * library, and loads single grids as VTK datasets. The calls build on one another: OpenFile
 * screens and parses the file, SetActiveDomain picks a domain and checks its grid names,
 * PrepareGrids sizes the per-grid vectors, and GetGridInfo finds a grid and stores its pointer.
 * ReadGridData and the array queries then work from that stored pointer. The pointers lead into
 * the parsed document, so they are dropped whenever the document or the prepared domain is
 * replaced.
 */
#include "XDMF2Data.h"
#include "dataitemguard.h"
#include "declaredsizes.h"

#include "XDMF2StructuredReader.h"

#include "vtkDataSet.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkType.h"
#include "vtkXdmfHeavyData.h"
#include "vtkXdmfReader.h"
#include "vtkXdmfReaderInternal.h"
#include "vtksys/SystemTools.hxx"

// clang-format off
#include "vtk_xdmf2.h"
#include VTKXDMF2_HEADER(XdmfInformation.h)
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace
{
const char* const AxisLetters[3] = { "X", "Y", "Z" };

void ReportError(const std::string& text)
{
  vtkOutputWindowDisplayErrorText(("ERROR: KORVA file (Xdmf2): " + text + "\n").c_str());
}

void ReportWarning(const std::string& text)
{
  vtkOutputWindowDisplayWarningText(("Warning: KORVA file (Xdmf2): " + text + "\n").c_str());
}

// A missing grid and an unnamed grid both give an empty string, which fails the "PGD" tests in
// CheckGridNames and PrepareGrids.
std::string GridName(xdmf2::XdmfGrid* grid)
{
  const char* name = grid ? grid->GetName() : nullptr;
  return name ? name : "";
}

// Building a std::string from a null pointer is undefined behaviour, so names and values from the
// library pass through here before they are compared or stored.
std::string Text(const char* text)
{
  return text ? text : "";
}

/// The bundled heavy-data reader looks into the topology's and the geometry's XML without
/// checking that the grid has them.
bool HasTopologyAndGeometry(xdmf2::XdmfGrid* grid)
{
  xdmf2::XdmfTopology* topology = grid->GetTopology();
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  return topology && geometry && topology->GetDOM() && topology->GetElement() &&
    geometry->GetDOM() && geometry->GetElement();
}

/// Largest "Dims" value of the grid, or -1 when it has none.
int ReadDims(xdmf2::XdmfGrid* grid)
{
  // The start value -1 keeps "no Dims entry" apart from "Dims is 0", and GetGridInfo relies on the
  // difference. Text that is not a number extracts as 0, so such an entry gives 0 dims, not -1.
  // Entries of 2 and 5 give 5, which is then cut to 3 with a warning.
  int dims = -1;
  for (int i = 0; i < grid->GetNumberOfInformations(); ++i)
  {
    xdmf2::XdmfInformation* info = grid->GetInformation(i);
    if (info && Text(info->GetName()) == "Dims")
    {
      std::istringstream stream(Text(info->GetValue()));
      int value = 0;
      stream >> value;
      dims = std::max(dims, value);
    }
  }
  if (dims > 3)
  {
    // Min, Max and the axis letters stop at Z.
    ReportWarning("grid \"" + GridName(grid) + "\": \"Dims\" value " + std::to_string(dims) +
      " is above 3; 3 coordinates used");
    dims = 3;
  }
  return dims;
}

// DimNames and DimUnits must already hold NumberOfDims entries, since they are written by index.
// For dim 0 the keys are "Dim0" and "Unit0". A key that is absent leaves its string empty, and of
// two entries with the same key the later one wins.
void ReadNamesAndUnits(xdmf2::XdmfGrid* grid, GridInfo& record)
{
  for (int g = 0; g < record.NumberOfDims; ++g)
  {
    const std::string dimKey = "Dim" + std::to_string(g);
    const std::string unitKey = "Unit" + std::to_string(g);
    for (int i = 0; i < grid->GetNumberOfInformations(); ++i)
    {
      xdmf2::XdmfInformation* info = grid->GetInformation(i);
      const std::string key = info ? Text(info->GetName()) : std::string();
      if (key == dimKey)
      {
        record.DimNames[g] = Text(info->GetValue());
      }
      else if (key == unitKey)
      {
        record.DimUnits[g] = Text(info->GetValue());
      }
    }
  }
}

// Scans the coordinates as x, y, z triples, so axis i of point p sits at 3 * p + i. With 12 values
// there are 4 points, and the y bounds come from entries 1, 4, 7 and 10. A geometry without points
// leaves Min and Max as the caller set them.
void PointSetBounds(xdmf2::XdmfGeometry* geometry, GridInfo& record)
{
  xdmf2::XdmfArray* points = geometry->GetPoints(0);
  const XdmfInt64 count = points ? points->GetNumberOfElements() / 3 : 0;
  for (int i = 0; i < record.NumberOfDims && count > 0; ++i)
  {
    double low = points->GetValueAsFloat64(i);
    double high = low;
    for (XdmfInt64 p = 1; p < count; ++p)
    {
      const double v = points->GetValueAsFloat64(3 * p + i);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    record.Min[i] = low;
    record.Max[i] = high;
  }
}

void RectilinearBounds(xdmf2::XdmfGeometry* geometry, GridInfo& record)
{
  xdmf2::XdmfArray* vectors[3] = { geometry->GetVectorX(), geometry->GetVectorY(),
    geometry->GetVectorZ() };
  // Every axis gives its size (the grid's extent); the first NumberOfDims also give bounds.
  for (int i = 0; i < 3; ++i)
  {
    xdmf2::XdmfArray* axis = vectors[i];
    const XdmfInt64 n = axis ? axis->GetNumberOfElements() : 0;
    if (n > 0)
    {
      record.LastIndex[i] = static_cast<int>(n - 1);
    }
    if (n > 0 && i < record.NumberOfDims)
    {
      // The two ends of the axis stand for its bounds without a scan, which relies on ascending
      // coordinates. An axis of 0, 0.5 and 2 gives Min 0, Max 2 and LastIndex 2.
      record.Min[i] = axis->GetValueAsFloat64(0);
      record.Max[i] = axis->GetValueAsFloat64(n - 1);
    }
  }
}

void ImageBounds(xdmf2::XdmfGrid* grid, GridInfo& record)
{
  // Starting at one point per axis makes LastIndex 0 for an axis that gets no other count.
  int points[3] = { 1, 1, 1 };
  XDMF2StructuredReader::PointDimensions(grid, points);
  XDMF2StructuredReader::ImageGeometry(grid, record.Origin, record.Spacing);
  for (int i = 0; i < 3; ++i)
  {
    record.LastIndex[i] = points[i] - 1;
    if (i < record.NumberOfDims)
    {
      record.Min[i] = record.Origin[i];
      // LastIndex counts intervals, not points: 5 points from origin 1 with spacing 0.5 give
      // LastIndex 4 and Max 3.
      record.Max[i] = record.Origin[i] + record.Spacing[i] * record.LastIndex[i];
    }
  }
}

// Needs DataType, NumberOfDims and the sized Min and Max in the record beforehand, because the
// type selects the method and the helpers write by index. When the geometry cannot be read the
// bounds stay equal at 0, and a grid without "Dims" then ends up with no dims in GetGridInfo.
void ComputeBounds(xdmf2::XdmfGrid* grid, GridInfo& record)
{
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  // The description of the geometry has to be updated before its values are; the helpers below
  // then read values that are already in memory.
  if (!geometry || geometry->UpdateInformation() == XDMF_FAIL || geometry->Update() == XDMF_FAIL)
  {
    ReportError("cannot read the geometry of grid \"" + record.Name + "\"");
    return;
  }
  switch (record.DataType)
  {
    case VTK_STRUCTURED_GRID:
    case VTK_UNSTRUCTURED_GRID:
      PointSetBounds(geometry, record);
      break;
    case VTK_RECTILINEAR_GRID:
      RectilinearBounds(geometry, record);
      break;
    case VTK_IMAGE_DATA:
    case VTK_UNIFORM_GRID:
      ImageBounds(grid, record);
      break;
    default:
      break;
  }
}

/// Parses text as the document's file. The library parses files only (its parse of a text opens
/// a null file name), so the text goes through a temporary file, removed once parsed; its
/// heavy-data paths are absolute.
bool ParseText(vtkXdmfDocument* document, const std::string& text)
{
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/korva-XXXXXX.xmf";
  // mkstemps replaces the six X characters in place and creates the file, hence the writable
  // buffer. The 4 is the length of the ".xmf" suffix, which it must leave alone.
  const int descriptor = ::mkstemps(&name[0], 4);
  if (descriptor < 0)
  {
    ReportError("cannot write a temporary file for the resolved references");
    return false;
  }
  // A single write may take fewer bytes than it was given, so the loop goes on from where the last
  // one stopped. An error or a write of nothing ends it early with written below the text's size.
  std::size_t written = 0;
  while (written < text.size())
  {
    const ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
    if (step <= 0)
    {
      break;
    }
    written += static_cast<std::size_t>(step);
  }
  ::close(descriptor);
  // The size comparison comes first so that a partly written file is not parsed. Success and
  // failure both go on to the removal below.
  const bool parsed = written == text.size() && document->Parse(name.c_str());
  std::remove(name.c_str());
  return parsed;
}

/// Xdmf2 centre codes (node 4, cell 1, ...) in the data-access numbering (node 104, cell 101).
int CenterCode(int xdmfCenter)
{
  return 100 + xdmfCenter;
}
}

XDMF2Data::XDMF2Data()
  : Document(new vtkXdmfDocument)
{
}

XDMF2Data::~XDMF2Data()
{
  this->DataSets.clear();
  // The document is an owned raw pointer, created in the constructor and replaced in OpenFile. The
  // XdmfGrid pointers in Grids are borrowed and are not deleted here.
  delete this->Document;
}

// Once a file is parsed this returns true whatever name is passed, so another file, or new
// contents of the same one, are picked up only after FileParsed is cleared, as ForceUpdate does.
bool XDMF2Data::OpenFile(const char* fileName)
{
  if (this->FileParsed)
  {
    return true;
  }
  delete this->Document;
  this->Document = new vtkXdmfDocument;
  // The prepared domain and the grid pointers belonged to the document just deleted, so they must
  // go with it.
  this->PreparedDomain = nullptr;
  this->Grids.clear();
  this->DataSets.clear();
  // Heavy-data paths are resolved against the file's folder, which a bare name lacks.
  this->FileName = fileName ? vtksys::SystemTools::CollapseFullPath(fileName) : std::string();
  std::string problem;
  const std::string* text = this->LightData.get();
  // Both checks run before the library parses anything, and the second runs only if the first
  // passes, so problem holds the reason of the one that failed. When LightData is set, its text is
  // checked and parsed in place of the file's own. A null name skips the checks but also the
  // parse, and ends as a failed open.
  if (fileName &&
    (!korva::HasXdmf2Types(this->FileName.c_str(), problem, text) ||
      !korva::DataMatchesDeclaredSizes(
        this->FileName.c_str(), problem, korva::InlineValues::FiniteNumbers, text)))
  {
    ReportError("refusing " + this->FileName + ": " + problem);
    return false;
  }
  const bool parsed = fileName &&
    (text ? ParseText(this->Document, *text) : this->Document->Parse(this->FileName.c_str()));
  // The Xdmf2 parser accepts text that is not XML at all; such a file has no domain.
  if (!parsed || this->Document->GetDomains().empty())
  {
    return false;
  }
  // Set only after a domain has been found, so a failed open is tried again on the next call.
  this->FileParsed = true;
  return true;
}

vtkXdmfDomain* XDMF2Data::ActiveDomain() const
{
  return this->Document ? this->Document->GetActiveDomain() : nullptr;
}

bool XDMF2Data::SetActiveDomain(const char* domainName)
{
  // A null name selects the first domain.
  const bool found =
    domainName ? this->Document->SetActiveDomain(domainName) : this->Document->SetActiveDomain(0);
  vtkXdmfDomain* domain = this->ActiveDomain();
  if (!found || !domain)
  {
    return false;
  }
  // The document has already switched domains at this point, so a false result does not mean that
  // the former domain is active again.
  return this->CheckGridNames(domain);
}

// With n grids, each number has to lie in 1 to n and none may repeat, which leaves exactly PGD1 to
// PGDn in some order. A domain without grids passes.
bool XDMF2Data::CheckGridNames(vtkXdmfDomain* domain) const
{
  // KORVA dims are counted over all top-level grids but found by name: both must agree.
  const int grids = static_cast<int>(domain->GetNumberOfGrids());
  std::vector<bool> seen(grids, false);
  for (int g = 0; g < grids; ++g)
  {
    const std::string name = GridName(domain->GetGrid(g));
    int number = 0;
    // substr throws when its start lies beyond the end of the string, so short names are given an
    // empty stream, from which no number can be read.
    std::istringstream stream(name.size() > 3 ? name.substr(3) : std::string());
    // Writing the number out again and comparing rejects spellings that the stream accepts:
    // "PGD01" and "PGD 1" both read as 1 but differ from "PGD1". The end-of-stream test rejects
    // trailing text such as "PGD1a".
    const bool numbered = name.compare(0, 3, "PGD") == 0 && (stream >> number) && stream.eof() &&
      name == "PGD" + std::to_string(number);
    // The range tests must stay ahead of the lookup, because seen is indexed with number - 1.
    if (!numbered || number < 1 || number > grids || seen[number - 1])
    {
      ReportError("the top-level grids of " + this->FileName + " must be named PGD1 to PGD" +
        std::to_string(grids) + ", each once; grid " + std::to_string(g) + " is named \"" + name +
        "\"");
      return false;
    }
    seen[number - 1] = true;
  }
  return true;
}

bool XDMF2Data::GridsPrepared() const
{
  // Without an active domain there is nothing to prepare.
  vtkXdmfDomain* domain = this->ActiveDomain();
  // Domains are compared by pointer, so once another domain is active the next PrepareGrids
  // rebuilds the vectors.
  return !domain || domain == this->PreparedDomain;
}

// Returns true only when it has rebuilt the per-grid state, and false when that state was current
// or no domain is active.
bool XDMF2Data::PrepareGrids()
{
  if (this->GridsPrepared())
  {
    return false;
  }
  vtkXdmfDomain* domain = this->ActiveDomain();
  ++this->DomainInitializations;
  this->PreparedDomain = domain;
  this->Grids.clear();
  this->DataSets.clear();
  int count = 0;
  for (XdmfInt64 g = 0; g < domain->GetNumberOfGrids(); ++g)
  {
    count += GridName(domain->GetGrid(g)).compare(0, 3, "PGD") == 0 ? 1 : 0;
  }
  this->NumberOfGrids = count;
  // A null entry means that the grid has not been looked up yet; GetGridInfo fills it in.
  this->Grids.assign(count, nullptr);
  this->DataSets.resize(count);
  return true;
}

// Counts the grids of the prepared domain, not of the active one, so the result is 0 until
// PrepareGrids has run.
int XDMF2Data::GetNumberOfGrids()
{
  return this->PreparedDomain ? static_cast<int>(this->PreparedDomain->GetNumberOfGrids()) : 0;
}

bool XDMF2Data::IsValidGridIndex(int grid) const
{
  return grid >= 0 && grid < static_cast<int>(this->Grids.size());
}

// Builds the record afresh on each call and keeps only the grid pointer, which ReadGridData and
// GetNumberOfArrays need. An invalid index or a name that is not found gives a default record.
GridInfo XDMF2Data::GetGridInfo(int grid)
{
  GridInfo record;
  vtkXdmfDomain* domain = this->ActiveDomain();
  if (!domain || !this->IsValidGridIndex(grid))
  {
    return record;
  }
  // Indices start at 0 and names at 1, so index 0 looks for "PGD1".
  const std::string wanted = "PGD" + std::to_string(grid + 1);
  xdmf2::XdmfGrid* xgrid = nullptr;
  for (int g = 0; g < this->GetNumberOfGrids() && !xgrid; ++g)
  {
    if (GridName(domain->GetGrid(g)) == wanted)
    {
      xgrid = domain->GetGrid(g);
    }
  }
  if (!xgrid)
  {
    return record;
  }
  record.Name = wanted;
  record.DataType = domain->GetVTKDataType(xgrid);
  this->Grids[grid] = xgrid;

  const int dims = ReadDims(xgrid);
  // Without "Dims" all three axes are measured first, and the count is cut back at the end once
  // the bounds are known.
  record.NumberOfDims = dims < 0 ? 3 : dims;
  record.DimNames.assign(record.NumberOfDims, std::string());
  record.DimUnits.assign(record.NumberOfDims, std::string());
  record.Min.assign(record.NumberOfDims, 0.0);
  record.Max.assign(record.NumberOfDims, 0.0);
  ReadNamesAndUnits(xgrid, record);
  ComputeBounds(xgrid, record);

  if (dims < 0)
  {
    // Without "Dims" the KORVA dim takes the leading axes of non-zero extent.
    for (int i = 0; i < record.NumberOfDims; ++i)
    {
      // The first flat axis ends the count, even if a later one has an extent. For grid 0 with x 0
      // to 2, y 0 to 1 and z 0 to 0, two dims remain, named "dim 0 X" and "dim 0 Y".
      if (record.Min[i] == record.Max[i])
      {
        record.NumberOfDims = i;
        break;
      }
      record.DimNames[i] = "dim " + std::to_string(grid) + " " + AxisLetters[i];
    }
  }
  return record;
}

// The returned dataset is owned by the DataSets entry. The pointer holds until the same grid is
// read again or the entries are cleared, unless the caller takes its own reference.
vtkDataSet* XDMF2Data::ReadGridData(int grid, int stride[3], int extents[6])
{
  vtkXdmfDomain* domain = this->ActiveDomain();
  if (!domain || !this->IsValidGridIndex(grid))
  {
    return nullptr;
  }
  if (!this->Grids[grid])
  {
    // Called for its side effect: it stores the grid pointer that the next test looks at.
    this->GetGridInfo(grid);
  }
  if (!this->Grids[grid])
  {
    return nullptr;
  }
  if (!HasTopologyAndGeometry(this->Grids[grid]))
  {
    ReportError("grid \"" + GridName(this->Grids[grid]) + "\" has no usable Topology or Geometry");
    return nullptr;
  }
  xdmf2::XdmfGrid* xgrid = this->Grids[grid];
  const int dataType = domain->GetVTKDataType(xgrid);
  vtkSmartPointer<vtkDataSet> dataSet;
  if (XDMF2StructuredReader::Reads(dataType))
  {
    XDMF2StructuredReader reader(domain, stride, extents);
    dataSet = reader.Read(xgrid, dataType);
    if (!dataSet)
    {
      ReportError("cannot read grid \"" + GridName(xgrid) + "\" of " + this->FileName + ": " +
        reader.GetError());
      return nullptr;
    }
  }
  else
  {
    dataSet = this->ReadWithHeavyDataReader(xgrid);
    if (!dataSet)
    {
      ReportError(
        "grid \"" + GridName(xgrid) + "\" of " + this->FileName + " did not read as a data set");
      return nullptr;
    }
  }
  this->DataSets[grid] = dataSet;
  return dataSet;
}

vtkSmartPointer<vtkDataSet> XDMF2Data::ReadWithHeavyDataReader(xdmf2::XdmfGrid* grid)
{
  // The heavy-data reader needs an owning algorithm; it is used for nothing else. Structured
  // grids never come here, so stride and extents do not matter.
  vtkNew<vtkXdmfReader> owner;
  vtkXdmfHeavyData heavy(this->ActiveDomain(), owner);
  heavy.Piece = 0;
  heavy.NumberOfPieces = 1;
  heavy.GhostLevels = 0;
  vtkSmartPointer<vtkDataObject> object;
  // ReadData hands over a reference that the caller must release. TakeReference adopts it without
  // raising the count; a plain assignment would leak the object.
  object.TakeReference(heavy.ReadData(grid, -1));
  // The cast gives null for a result that is not a single dataset, such as a composite one, and
  // ReadGridData reports that. The returned smart pointer takes its own reference before object
  // lets go.
  return vtkDataSet::SafeDownCast(object);
}

// Marks the state as stale without touching the document: it and the Grids entries stay until
// OpenFile replaces them.
void XDMF2Data::ForceUpdate()
{
  this->FileParsed = false;
  this->HeavyDataModified = true;
  this->PreparedDomain = nullptr;
  this->DataSets.clear();
}

int XDMF2Data::GetOutputDataType()
{
  vtkXdmfDomain* domain = this->ActiveDomain();
  if (!domain)
  {
    return -1;
  }
  // A selection of sets makes the output composite whatever the type of the grids, so it is tested
  // before the domain's own type.
  if (!domain->GetSetsSelection()->empty())
  {
    return VTK_MULTIBLOCK_DATA_SET;
  }
  return domain->GetVTKDataType();
}

int XDMF2Data::GetNumberOfArrays()
{
  // The count is 0 until the first KORVA dim has been looked up, because PrepareGrids leaves
  // Grids[0] null. GetGridInfo(0) has to come first.
  xdmf2::XdmfGrid* first = this->Grids.empty() ? nullptr : this->Grids[0];
  return first ? first->GetNumberOfAttributes() : 0;
}

ArrayInfo XDMF2Data::GetArrayInfo(int index)
{
  ArrayInfo info;
  // A valid index also implies that Grids[0] is set, since the count is 0 otherwise; the access
  // below depends on that.
  if (index < 0 || index >= this->GetNumberOfArrays())
  {
    return info;
  }
  xdmf2::XdmfAttribute* attribute = this->Grids[0]->GetAttribute(index);
  info.Name = Text(attribute->GetName());
  info.Center = CenterCode(attribute->GetAttributeCenter());
  return info;
}

vtkXdmfArraySelection* XDMF2Data::PointSelection() const
{
  vtkXdmfDomain* domain = this->ActiveDomain();
  return domain ? domain->GetPointArraySelection() : nullptr;
}

vtkXdmfArraySelection* XDMF2Data::CellSelection() const
{
  vtkXdmfDomain* domain = this->ActiveDomain();
  return domain ? domain->GetCellArraySelection() : nullptr;
}

namespace
{
// The point and cell lists follow one rule: a name the file does not have is not added.
int CountIn(vtkXdmfArraySelection* selection)
{
  return selection ? selection->GetNumberOfArrays() : 0;
}

void SetStatusIn(vtkXdmfArraySelection* selection, const char* name, int status)
{
  if (name && selection && selection->HasArray(name))
  {
    selection->SetArrayStatus(name, status != 0);
  }
}

bool StatusIn(vtkXdmfArraySelection* selection, const char* name)
{
  // A null name or a missing domain counts as enabled.
  return !name || !selection || selection->ArrayIsEnabled(name);
}

const char* NameIn(vtkXdmfArraySelection* selection, int index)
{
  return selection ? selection->GetArrayName(index) : nullptr;
}
}

int XDMF2Data::GetNumberOfPointArrays()
{
  return CountIn(this->PointSelection());
}

void XDMF2Data::SetPointArrayStatus(const char* name, int status)
{
  SetStatusIn(this->PointSelection(), name, status);
}

bool XDMF2Data::GetPointArrayStatus(const char* name)
{
  return StatusIn(this->PointSelection(), name);
}

const char* XDMF2Data::GetPointArrayName(int index)
{
  return NameIn(this->PointSelection(), index);
}

int XDMF2Data::GetNumberOfCellArrays()
{
  return CountIn(this->CellSelection());
}

void XDMF2Data::SetCellArrayStatus(const char* name, int status)
{
  SetStatusIn(this->CellSelection(), name, status);
}

bool XDMF2Data::GetCellArrayStatus(const char* name)
{
  return StatusIn(this->CellSelection(), name);
}

const char* XDMF2Data::GetCellArrayName(int index)
{
  return NameIn(this->CellSelection(), index);
}
