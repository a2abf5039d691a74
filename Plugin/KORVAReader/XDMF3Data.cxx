/*
 * Describes and loads KORVA grids through the Xdmf3 library. OpenFile parses the file into a
 * domain and lists its arrays, PrepareGrids sizes four vectors indexed by grid number, and
 * GetGridInfo fills a grid's pointer and record on first use, which ReadGridData needs before it
 * converts the grid. Grid numbers come from one fixed walk over the domain and its nested
 * collections, shared by counting and lookup. HDF5 files are kept open across a run of reads by a
 * handle that callers can hold. Exceptions thrown while parsing or reading become a stored message
 * or a reported error.
 */
#include "XDMF3Data.h"

#include "hdf5reads.h"
#include "korvaxdmf3reader.h"
#include "xdmf3attributes.h"

#include "vtkDataArray.h"
#include "vtkImageData.h"
#include "vtkOutputWindow.h"
#include "vtkRectilinearGrid.h"
#include "vtkStructuredGrid.h"
#include "vtkUniformGrid.h"
#include "vtkUnstructuredGrid.h"
#include "vtkXdmf3ArraySelection.h"
#include "vtkXdmf3DataSet.h"
#include "vtkXdmf3LightDataHandler.h"
#include "vtkXdmf3SILBuilder.h"
#include "vtksys/SystemTools.hxx"

// clang-format off
#include "vtk_xdmf3.h"
#include VTKXDMF3_HEADER(XdmfCurvilinearGrid.hpp)
#include VTKXDMF3_HEADER(XdmfDomain.hpp)
#include VTKXDMF3_HEADER(XdmfGeometry.hpp)
#include VTKXDMF3_HEADER(XdmfGeometryType.hpp)
#include VTKXDMF3_HEADER(XdmfGridCollection.hpp)
#include VTKXDMF3_HEADER(core/XdmfCoreReader.hpp)
#include VTKXDMF3_HEADER(XdmfRectilinearGrid.hpp)
#include VTKXDMF3_HEADER(XdmfRegularGrid.hpp)
#include VTKXDMF3_HEADER(XdmfUnstructuredGrid.hpp)
#include VTKXDMF3_HEADER(core/XdmfArray.hpp)
#include VTKXDMF3_HEADER(core/XdmfFunction.hpp)
#include VTKXDMF3_HEADER(core/XdmfHDF5Controller.hpp)
#include VTKXDMF3_HEADER(core/XdmfInformation.hpp)
// clang-format on

#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>

namespace
{
/// One kind of grid a domain holds, in the order KORVA dims are numbered.
struct GridKind
{
  int DataType;
  unsigned int (*Count)(XdmfDomain*);
  boost::shared_ptr<XdmfGrid> (*Get)(XdmfDomain*, unsigned int);
};

// Pairs each type code with the getter for that class of grid, and the static casts in
// ComputeRecord and ReadGridData rely on the pairing. Reordering the entries renumbers the KORVA
// dims. The getters spell out their return type because a deduced one would be a pointer to the
// derived grid, which does not fit the Get signature.
const GridKind GridKinds[] = {
  { VTK_UNSTRUCTURED_GRID, [](XdmfDomain* d) { return d->getNumberUnstructuredGrids(); },
    [](XdmfDomain* d, unsigned int i) -> boost::shared_ptr<XdmfGrid>
    { return d->getUnstructuredGrid(i); } },
  { VTK_RECTILINEAR_GRID, [](XdmfDomain* d) { return d->getNumberRectilinearGrids(); },
    [](XdmfDomain* d, unsigned int i) -> boost::shared_ptr<XdmfGrid>
    { return d->getRectilinearGrid(i); } },
  { VTK_STRUCTURED_GRID, [](XdmfDomain* d) { return d->getNumberCurvilinearGrids(); },
    [](XdmfDomain* d, unsigned int i) -> boost::shared_ptr<XdmfGrid>
    { return d->getCurvilinearGrid(i); } },
  { VTK_UNIFORM_GRID, [](XdmfDomain* d) { return d->getNumberRegularGrids(); },
    [](XdmfDomain* d, unsigned int i) -> boost::shared_ptr<XdmfGrid>
    { return d->getRegularGrid(i); } },
};

// Grids directly in the domain count first, then those of each collection, depth first; a
// collection is itself a domain, which allows the recursion. FindGrid must walk in the same order,
// or numbers below this count would not all lead to a grid.
int CountGrids(XdmfDomain* domain)
{
  int count = 0;
  for (const GridKind& kind : GridKinds)
  {
    count += static_cast<int>(kind.Count(domain));
  }
  for (unsigned int c = 0; c < domain->getNumberGridCollections(); ++c)
  {
    count += CountGrids(domain->getGridCollection(c).get());
  }
  return count;
}

/// Grid number k of the domain (k counts down while the walk goes on).
boost::shared_ptr<XdmfGrid> FindGrid(XdmfDomain* domain, int& k, int& dataType)
{
  for (const GridKind& kind : GridKinds)
  {
    const int n = static_cast<int>(kind.Count(domain));
    if (k < n)
    {
      dataType = kind.DataType;
      return kind.Get(domain, static_cast<unsigned int>(k));
    }
    // Take 2 unstructured grids, 1 regular grid and a collection of 3 unstructured ones. For k = 4
    // the walk leaves 2 after the unstructured grids and 1 after the regular one, so the
    // collection returns its second grid.
    k -= n;
  }
  for (unsigned int c = 0; c < domain->getNumberGridCollections(); ++c)
  {
    // k is passed by reference, so a collection that does not hold the grid has already taken its
    // own grids off k when the next one is searched.
    boost::shared_ptr<XdmfGrid> grid = FindGrid(domain->getGridCollection(c).get(), k, dataType);
    if (grid)
    {
      return grid;
    }
  }
  return nullptr;
}

// An absent key and a key with an empty value both return an empty string; found tells them apart.
std::string InformationValue(XdmfGrid* grid, const std::string& key, bool* found = nullptr)
{
  boost::shared_ptr<XdmfInformation> info = grid->getInformation(key);
  if (found)
  {
    *found = static_cast<bool>(info);
  }
  return info ? info->getValue() : std::string();
}

void ReadIfNeeded(XdmfArray* array)
{
  // Arrays whose values are already in memory are not read from the file again.
  if (!array->isInitialized())
  {
    array->read();
  }
}

/// An X_Y_Z (or X_Y) geometry comes from the library as a reference to a function that
/// interlaces its coordinate arrays, evaluated over arrays it never reads: the mesh would have no
/// points. The arrays are read here, then the geometry from them, and the arrays let go.
void ReadSplitGeometry(XdmfGrid* grid)
{
  auto* geometry = const_cast<XdmfGeometry*>(grid->getGeometry().get());
  // Only an unread geometry in reference mode needs this treatment. After a first pass the
  // geometry holds its own values, so a later call returns here.
  if (!geometry || geometry->isInitialized() || geometry->getReadMode() != XdmfArray::Reference)
  {
    return;
  }
  auto function = boost::dynamic_pointer_cast<XdmfFunction>(geometry->getReference());
  if (!function)
  {
    return;
  }
  std::vector<boost::shared_ptr<XdmfArray>> coordinates;
  for (const std::string& name : function->getVariableList())
  {
    coordinates.push_back(function->getVariable(name));
    ReadIfNeeded(coordinates.back().get());
  }
  // This evaluates the function over the coordinate arrays, so it has to follow the loop that
  // reads them and precede the one that releases them.
  geometry->read();
  for (const boost::shared_ptr<XdmfArray>& coordinate : coordinates)
  {
    coordinate->release();
  }
}

/// Number of axes the grid's mesh has (the most coordinates a KORVA dim can take from it).
int MeshAxes(XdmfGrid* grid, int dataType)
{
  // A grid without the geometry or dimensions needed here has 0 axes, which makes ParseDims keep
  // no coordinates. For a regular grid the number of axes is the length of its dimensions array:
  // three point counts mean three axes.
  switch (dataType)
  {
    case VTK_STRUCTURED_GRID:
    case VTK_UNSTRUCTURED_GRID:
    {
      boost::shared_ptr<const XdmfGeometry> geometry = grid->getGeometry();
      return geometry && geometry->getType()
        ? static_cast<int>(geometry->getType()->getDimensions())
        : 0;
    }
    case VTK_RECTILINEAR_GRID:
      return static_cast<int>(static_cast<XdmfRectilinearGrid*>(grid)->getCoordinates().size());
    case VTK_UNIFORM_GRID:
    {
      boost::shared_ptr<XdmfArray> dims = static_cast<XdmfRegularGrid*>(grid)->getDimensions();
      return dims ? static_cast<int>(dims->getSize()) : 0;
    }
    default:
      return 0;
  }
}

void ReportWarning(const std::string& text)
{
  vtkOutputWindowDisplayWarningText(("Warning: KORVA file: " + text + "\n").c_str());
}

void ReportError(const std::string& text)
{
  vtkOutputWindowDisplayErrorText(("ERROR: KORVA file: " + text + "\n").c_str());
}

/// The number of coordinates a "Dims" value asks for, kept within the mesh's axes.
int ParseDims(const std::string& value, const std::string& gridName, int meshAxes)
{
  std::istringstream stream(value);
  int dims = 0;
  if (!(stream >> dims))
  {
    ReportWarning("grid \"" + gridName + "\": \"Dims\" value \"" + value +
      "\" is not a number; the grid gets no coordinates");
    return 0;
  }
  // The limit is the smaller of 3 and the mesh's axes. A value of 3 on a mesh with two axes
  // becomes 2 and a value of -1 becomes 0, each with a warning.
  const int limit = std::min(3, meshAxes);
  if (dims < 0 || dims > limit)
  {
    const int kept = std::max(0, std::min(dims, limit));
    ReportWarning("grid \"" + gridName + "\": \"Dims\" value " + std::to_string(dims) +
      " is outside 0.." + std::to_string(limit) + "; " + std::to_string(kept) +
      " coordinate(s) used");
    return kept;
  }
  return dims;
}

void PointSetBounds(XdmfGrid* grid, int axes, GridInfo& record)
{
  boost::shared_ptr<const XdmfGeometry> geometry = grid->getGeometry();
  if (!geometry || axes <= 0)
  {
    return;
  }
  // Must come before the conversion, which would otherwise find no points in a geometry that is
  // split into coordinate arrays.
  ReadSplitGeometry(grid);
  XdmfArray* xarray = const_cast<XdmfGeometry*>(geometry.get());
  vtkDataArray* points =
    vtkXdmf3DataSet::XdmfToVTKArray(xarray, std::string(), static_cast<unsigned int>(axes));
  if (!points)
  {
    return;
  }
  const int components = points->GetNumberOfComponents();
  // The converted array has one component per mesh axis, so both the dims asked for and the
  // components bound the loop. Without tuples the bounds stay at the caller's 0.
  for (int i = 0; i < record.NumberOfDims && i < components && points->GetNumberOfTuples() > 0; ++i)
  {
    double range[2];
    points->GetRange(range, i);
    record.Min[i] = range[0];
    record.Max[i] = range[1];
  }
  // The converter returns an array that the caller owns, and it was needed only for its ranges.
  points->Delete();
}

/// The bundled converter of rectilinear grids takes the first two coordinate arrays (and the
/// third of a 3D grid) without checking that the file gave them.
bool HasCoordinateArrays(XdmfRectilinearGrid* grid)
{
  const std::vector<boost::shared_ptr<XdmfArray>> coordinates = grid->getCoordinates();
  return coordinates.size() >= 2 && coordinates.size() <= 3 &&
    std::all_of(coordinates.begin(), coordinates.end(),
      [](const boost::shared_ptr<XdmfArray>& axis) { return axis != nullptr; });
}

void RectilinearBounds(XdmfRectilinearGrid* grid, GridInfo& record)
{
  std::vector<boost::shared_ptr<XdmfArray>> coordinates = grid->getCoordinates();
  // Every axis gives its size (the grid's extent); the first NumberOfDims also give bounds.
  for (int i = 0; i < 3 && i < static_cast<int>(coordinates.size()); ++i)
  {
    XdmfArray* axis = coordinates[i].get();
    if (!axis)
    {
      continue;
    }
    // The size is known without reading the values. An empty axis would give -1 and is raised to
    // 0.
    record.LastIndex[i] = std::max(0, static_cast<int>(axis->getSize()) - 1);
    if (i < record.NumberOfDims && axis->getSize() > 0)
    {
      // Only an axis that contributes bounds has its values read. The first and last value serve
      // as Min and Max, which relies on ascending coordinates.
      ReadIfNeeded(axis);
      record.Min[i] = axis->getValue<double>(0);
      record.Max[i] = axis->getValue<double>(axis->getSize() - 1);
    }
  }
}

/// Element of a slowest-axis-first (Z, Y, X) array that belongs to coordinate i.
double AxisValue(XdmfArray* array, int i, double fallback)
{
  if (!array)
  {
    return fallback;
  }
  ReadIfNeeded(array);
  const int n = static_cast<int>(array->getSize());
  // Counts from the end because X is stored last. In an array of 4, 5 and 6, coordinate 0 gets 6
  // and coordinate 2 gets 4. An array of two entries has nothing for coordinate 2, which gets the
  // fallback.
  return i < n ? array->getValue<double>(static_cast<unsigned int>(n - 1 - i)) : fallback;
}

void RegularBounds(XdmfRegularGrid* grid, GridInfo& record)
{
  for (int i = 0; i < 3; ++i)
  {
    const double origin = AxisValue(grid->getOrigin().get(), i, 0.0);
    const double spacing = AxisValue(grid->getBrickSize().get(), i, 1.0);
    // The fallbacks describe a missing axis as a single point at 0 with spacing 1. Its LastIndex
    // is 0 and its Min equals its Max, so a grid without "Dims" does not count it.
    const double points = AxisValue(grid->getDimensions().get(), i, 1.0);
    record.Origin[i] = origin;
    record.Spacing[i] = spacing;
    record.LastIndex[i] = std::max(0, static_cast<int>(points) - 1);
    if (i < record.NumberOfDims)
    {
      record.Min[i] = origin;
      // With origin 0, spacing 0.5 and 5 points, LastIndex is 4 and Max is 2.
      record.Max[i] = origin + spacing * record.LastIndex[i];
    }
  }
}

const char* const AxisLetters[3] = { "X", "Y", "Z" };
}

/// Keeps the HDF5 files of a run of reads open, both the library's and those read here, and
/// closes them after: the controller otherwise opens and closes the file again for every array.
class XDMF3Data::HeavyFiles
{
public:
  HeavyFiles()
    : Previous(XdmfHDF5Controller::getMaxOpenedFiles())
  {
    // The limit is raised only when it was 0. An instance created while another is alive sees a
    // limit above 0 and changes nothing, so the files stay open until the one that raised the
    // limit is destroyed.
    if (this->Previous == 0)
    {
      XdmfHDF5Controller::setMaxOpenedFiles(4);
    }
  }
  ~HeavyFiles()
  {
    if (this->Previous == 0)
    {
      // Closes what the library still holds open, then puts the limit back to the 0 found at
      // construction.
      XdmfHDF5Controller::closeFiles();
      XdmfHDF5Controller::setMaxOpenedFiles(0);
    }
  }
  // A copy would close the files and reset the limit a second time, while the original still
  // counts on them.
  HeavyFiles(const HeavyFiles&) = delete;
  HeavyFiles& operator=(const HeavyFiles&) = delete;

  korva::HDF5Files Files;

private:
  const unsigned int Previous;
};

XDMF3Data::XDMF3Data()
  : Reader(korva::NewXdmf3Reader())
{
}

XDMF3Data::~XDMF3Data()
{
  this->DataSets.clear();
}

bool XDMF3Data::OpenFile(const char* fileName)
{
  // While a file counts as parsed, the name passed is ignored; ForceUpdate makes the next call
  // parse again.
  if (this->FileParsed)
  {
    return true;
  }
  boost::shared_ptr<XdmfItem> item;
  try
  {
    this->Reader = korva::NewXdmf3Reader();
    // Heavy-data paths are resolved against the file's folder, which a bare name lacks.
    const std::string path =
      fileName ? vtksys::SystemTools::CollapseFullPath(fileName) : std::string();
    // When LightData is set, its text is parsed in place of the file's contents.
    item = this->LightData ? this->Reader->parse(*this->LightData) : this->Reader->read(path);
  }
  catch (const std::exception& e)
  {
    // The document says it once, with the outcome of the older library's attempt.
    this->ParseError = e.what();
    return false;
  }
  this->ParseError.clear();
  // The cast gives null when the parsed root is not a domain. The open then fails with ParseError
  // empty, since nothing was thrown.
  this->Domain = boost::dynamic_pointer_cast<XdmfDomain>(item);
  if (!this->Domain)
  {
    return false;
  }
  // Done before the file counts as parsed, so the array counts and names are available as soon as
  // the open succeeds.
  this->InventoryArrays();
  this->FileParsed = true;
  return true;
}

// The handler walks the domain and enters the arrays it meets in the three member selections. It
// also wants selections for grids and sets; these are local and dropped, as nothing here uses
// them.
void XDMF3Data::InventoryArrays()
{
  vtkXdmf3SILBuilder silBuilder;
  silBuilder.Initialize();
  vtkXdmf3ArraySelection grids;
  vtkXdmf3ArraySelection sets;
  boost::shared_ptr<vtkXdmf3LightDataHandler> handler = vtkXdmf3LightDataHandler::New(
    &silBuilder, &this->FieldArrays, &this->CellArrays, &this->PointArrays, &grids, &sets, 0, 1);
  handler->InspectXDMF(this->Domain, -1, 0);
}

// Any name is accepted and none is looked up: the domain found by OpenFile is the one in use.
bool XDMF3Data::SetActiveDomain(const char*)
{
  return true;
}

// The four vectors share one index, the grid number, so they are emptied together.
// IsValidGridIndex looks at Records and GridsPrepared at Grids, which agree only if the sizes do.
void XDMF3Data::ClearCaches()
{
  this->Grids.clear();
  this->DataSets.clear();
  this->Records.clear();
  this->RecordComputed.clear();
}

bool XDMF3Data::GridsPrepared() const
{
  // A domain without grids leaves the vector empty and so does not count as prepared; PrepareGrids
  // then returns true on each call.
  return !this->Grids.empty();
}

bool XDMF3Data::PrepareGrids()
{
  if (this->GridsPrepared())
  {
    return false;
  }
  this->ClearCaches();
  this->NumberOfGrids = this->GetNumberOfGrids();
  this->Grids.resize(this->NumberOfGrids);
  this->DataSets.resize(this->NumberOfGrids);
  this->Records.resize(this->NumberOfGrids);
  // Cleared flags postpone the costly part, reading coordinates for the bounds, until GetGridInfo
  // is asked for that grid.
  this->RecordComputed.assign(this->NumberOfGrids, false);
  return true;
}

int XDMF3Data::GetNumberOfGrids()
{
  return this->Domain ? CountGrids(this->Domain.get()) : 0;
}

bool XDMF3Data::IsValidGridIndex(int grid) const
{
  // The size is 0 until PrepareGrids has run, so no index is valid before that.
  return grid >= 0 && grid < static_cast<int>(this->Records.size());
}

GridInfo XDMF3Data::GetGridInfo(int grid)
{
  if (!this->IsValidGridIndex(grid))
  {
    return GridInfo();
  }
  // The record is computed once per preparation. The flag is set even when ComputeRecord reported
  // an error, so the same failure is not met again until the caches are cleared.
  if (!this->RecordComputed[grid])
  {
    GridInfo record;
    this->ComputeRecord(grid, record);
    this->Records[grid] = record;
    this->RecordComputed[grid] = true;
  }
  return this->Records[grid];
}

void XDMF3Data::ComputeRecord(int grid, GridInfo& record)
{
  record.NumberOfDims = 3;
  // FindGrid counts its argument down, so it gets a copy and grid stays usable as an index and in
  // the default names.
  int k = grid;
  boost::shared_ptr<XdmfGrid> xgrid = FindGrid(this->Domain.get(), k, record.DataType);
  this->Grids[grid] = xgrid;
  record.DimNames.assign(3, std::string());
  record.DimUnits.assign(3, std::string());
  record.Min.assign(3, 0.0);
  record.Max.assign(3, 0.0);
  if (!xgrid)
  {
    // A number without a grid gives a record of 0 dims, and the null pointer stored above makes
    // ReadGridData return null.
    record.NumberOfDims = 0;
    return;
  }
  record.Name = xgrid->getName();

  const HeavyFiles heavyFiles; // the bounds read the grid's coordinates
  try
  {
    const int axes = MeshAxes(xgrid.get(), record.DataType);
    bool hasDims = false;
    const std::string dimsValue = InformationValue(xgrid.get(), "Dims", &hasDims);
    if (hasDims)
    {
      // The count has to be settled before the bounds are computed, because the helpers stop at
      // NumberOfDims. Names and units shrink to it, while Min and Max keep three entries.
      record.NumberOfDims = ParseDims(dimsValue, record.Name, axes);
      record.DimNames.resize(record.NumberOfDims);
      record.DimUnits.resize(record.NumberOfDims);
      for (int i = 0; i < record.NumberOfDims; ++i)
      {
        record.DimNames[i] = InformationValue(xgrid.get(), "Dim" + std::to_string(i));
        record.DimUnits[i] = InformationValue(xgrid.get(), "Unit" + std::to_string(i));
      }
    }

    switch (record.DataType)
    {
      case VTK_STRUCTURED_GRID:
      case VTK_UNSTRUCTURED_GRID:
        PointSetBounds(xgrid.get(), axes, record);
        break;
      case VTK_RECTILINEAR_GRID:
        RectilinearBounds(static_cast<XdmfRectilinearGrid*>(xgrid.get()), record);
        break;
      case VTK_UNIFORM_GRID:
        RegularBounds(static_cast<XdmfRegularGrid*>(xgrid.get()), record);
        break;
      default:
        break;
    }

    if (!hasDims)
    {
      // Without "Dims" the KORVA dim takes the leading axes of non-zero extent.
      for (int i = 0; i < record.NumberOfDims; ++i)
      {
        // With x 0 to 10 and y 0 to 0, the loop stops at i = 1 and grid 0 keeps one dim, named "C0
        // X". An extent in z would not be reached.
        if (record.Min[i] == record.Max[i])
        {
          record.NumberOfDims = i;
          break;
        }
        record.DimNames[i] = "C" + std::to_string(grid) + " " + AxisLetters[i];
      }
    }
  }
  catch (const std::exception& e)
  {
    // The record keeps what was filled in before the exception. The step that cuts the dims of a
    // grid without "Dims" is skipped in that case.
    ReportError("cannot read the geometry of grid \"" + record.Name + "\": " + e.what());
  }
}

// The member does not keep the files alive; only the returned handles do. A caller that holds one
// across several ReadGridData calls makes them share the same open files, and the release of the
// last handle closes them. The shared pointer remembers how to destroy the object even though its
// type is hidden behind void.
std::shared_ptr<void> XDMF3Data::KeepHeavyFilesOpen()
{
  std::shared_ptr<HeavyFiles> files = this->FilesKeptOpen.lock();
  if (!files)
  {
    files = std::make_shared<HeavyFiles>();
    // What was read ahead serves the first run of reads only; the file may change after it.
    files->Files.ReadAhead = std::move(this->ReadAhead);
    this->FilesKeptOpen = files;
  }
  return files;
}

// The values are handed over when the next run of reads starts. A run that is already under way
// does not see them.
void XDMF3Data::KeepReadAhead(std::shared_ptr<korva::HDF5Prereads> values)
{
  this->ReadAhead = std::move(values);
}

// The shape is copied first, so the attributes are attached to a dataset that has its points and
// cells. Grid must be the concrete class, since it selects the matching overload of CopyShape. An
// attribute that cannot be used is reported and skipped, and the rest of the grid is still
// returned.
template <typename Output, typename Grid>
vtkSmartPointer<vtkDataSet> XDMF3Data::Convert(Grid* grid, HeavyFiles& files)
{
  auto output = vtkSmartPointer<Output>::New();
  vtkXdmf3DataSet::CopyShape(grid, output);
  std::vector<std::string> leftOut;
  korva::ReadXdmf3Attributes(
    &this->FieldArrays, &this->CellArrays, &this->PointArrays, grid, output, files.Files, leftOut);
  for (const std::string& problem : leftOut)
  {
    ReportError("grid \"" + grid->getName() + "\": " + problem + "; the array is left out");
  }
  return output;
}

// Stride and extents are ignored, so the grid is read whole. The dataset is owned by its DataSets
// entry, and the plain pointer lasts only as long as that entry or a reference of the caller's
// own.
vtkDataSet* XDMF3Data::ReadGridData(int grid, int*, int*)
{
  if (!this->IsValidGridIndex(grid))
  {
    return nullptr;
  }
  // This call also fills Grids[grid], so it has to come before the pointer is fetched.
  const GridInfo record = this->GetGridInfo(grid);
  boost::shared_ptr<XdmfGrid> xgrid = this->Grids[grid];
  if (!xgrid)
  {
    return nullptr;
  }
  if (record.DataType == VTK_RECTILINEAR_GRID &&
    !HasCoordinateArrays(static_cast<XdmfRectilinearGrid*>(xgrid.get())))
  {
    ReportError("rectilinear grid \"" + record.Name + "\" needs two or three coordinate arrays");
    return nullptr;
  }
  vtkSmartPointer<vtkDataSet> dataSet;
  // Within a run of reads (KeepHeavyFilesOpen) the files stay open for the next grid.
  const auto heavyFiles = std::static_pointer_cast<HeavyFiles>(this->KeepHeavyFilesOpen());
  try
  {
    if (record.DataType == VTK_STRUCTURED_GRID || record.DataType == VTK_UNSTRUCTURED_GRID)
    {
      // Usually done already while the bounds were computed, in which case it returns at once.
      ReadSplitGeometry(xgrid.get());
    }
    switch (record.DataType)
    {
      case VTK_STRUCTURED_GRID:
        // The cast is valid because DataType was set from the same GridKinds entry that supplied
        // the grid.
        dataSet = this->Convert<vtkStructuredGrid>(
          static_cast<XdmfCurvilinearGrid*>(xgrid.get()), *heavyFiles);
        break;
      case VTK_RECTILINEAR_GRID:
        dataSet = this->Convert<vtkRectilinearGrid>(
          static_cast<XdmfRectilinearGrid*>(xgrid.get()), *heavyFiles);
        break;
      case VTK_UNSTRUCTURED_GRID:
        dataSet = this->Convert<vtkUnstructuredGrid>(
          static_cast<XdmfUnstructuredGrid*>(xgrid.get()), *heavyFiles);
        break;
      case VTK_IMAGE_DATA:
      case VTK_UNIFORM_GRID:
        dataSet =
          this->Convert<vtkUniformGrid>(static_cast<XdmfRegularGrid*>(xgrid.get()), *heavyFiles);
        break;
      default:
        return nullptr;
    }
  }
  catch (const std::exception& e)
  {
    ReportError("cannot read the heavy data of grid \"" + record.Name + "\": " + e.what());
    // Returning here leaves the DataSets entry as it was, so a partly converted grid is not
    // stored.
    return nullptr;
  }
  this->DataSets[grid] = dataSet;
  return dataSet;
}

void XDMF3Data::ForceUpdate()
{
  this->FileParsed = false;
  this->HeavyDataModified = true;
  // Values read ahead belong to the former contents of the file and must not serve the next run of
  // reads.
  this->ReadAhead.reset();
  this->ClearCaches();
}

int XDMF3Data::GetOutputDataType()
{
  if (this->GetNumberOfGrids() > 1)
  {
    return VTK_MULTIBLOCK_DATA_SET;
  }
  // With a single grid the output has that grid's own type. PrepareGrids must have run, since an
  // invalid index yields only a default record.
  return this->GetGridInfo(0).DataType;
}

int XDMF3Data::GetNumberOfArrays()
{
  return this->GetNumberOfPointArrays() + this->GetNumberOfCellArrays();
}

ArrayInfo XDMF3Data::GetArrayInfo(int index)
{
  ArrayInfo info;
  const int points = this->GetNumberOfPointArrays();
  // Point arrays are numbered first and cell arrays after them: with 3 point arrays, index 4 is
  // cell array 1. The index is not checked here, so it has to lie between 0 and
  // GetNumberOfArrays() - 1.
  if (index < points)
  {
    info.Name = this->GetPointArrayName(index);
    info.Center = PointCenter;
  }
  else
  {
    info.Name = this->GetCellArrayName(index - points);
    info.Center = CellCenter;
  }
  return info;
}

int XDMF3Data::GetNumberOfPointArrays()
{
  return this->PointArrays.GetNumberOfArrays();
}

void XDMF3Data::SetPointArrayStatus(const char* name, int status)
{
  this->PointArrays.SetArrayStatus(name, status != 0);
}

bool XDMF3Data::GetPointArrayStatus(const char* name)
{
  // A name that is not in the list counts as enabled.
  return !this->PointArrays.HasArray(name) || this->PointArrays.ArrayIsEnabled(name);
}

const char* XDMF3Data::GetPointArrayName(int index)
{
  return this->PointArrays.GetArrayName(index);
}

int XDMF3Data::GetNumberOfCellArrays()
{
  return this->CellArrays.GetNumberOfArrays();
}

// The status is consulted when Convert reads the attributes, so it acts on later ReadGridData
// calls and leaves datasets already returned unchanged.
void XDMF3Data::SetCellArrayStatus(const char* name, int status)
{
  this->CellArrays.SetArrayStatus(name, status != 0);
}

bool XDMF3Data::GetCellArrayStatus(const char* name)
{
  return !this->CellArrays.HasArray(name) || this->CellArrays.ArrayIsEnabled(name);
}

// The index counts cell arrays alone, which is why GetArrayInfo subtracts the number of point
// arrays first.
const char* XDMF3Data::GetCellArrayName(int index)
{
  return this->CellArrays.GetArrayName(index);
}
