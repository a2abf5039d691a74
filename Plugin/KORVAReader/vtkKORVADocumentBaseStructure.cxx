/*
 * Keeps the model of a separated representation, with the grid, coordinates, positions and space
 * or time flags of the KORVA dims and the mode counts of the fields, and runs the pipeline passes
 * on it. SetNumberOfKORVADims sizes the tables before names, ranges and grids are filled in.
 * ProcessRequest sends each pass through korva::Guarded, with AbandonPass as the way back to the
 * last good output. Space, time and position choices made before the dims are known are queued,
 * and KORVADimsDescribed replays them. Labels, time steps, mode arrays and structured lines are
 * cached, so a changed model needs the matching reset calls.
 */
#include "vtkKORVADocumentBaseStructure.h"

#include "korvaguard.h"
#include "lineaxes.h"
#include "modenames.h"

#include "vtkCell.h"
#include "vtkCellArray.h"
#include "vtkDataObjectTypes.h"
#include "vtkDataSet.h"
#include "vtkDemandDrivenPipeline.h"
#include "vtkDoubleArray.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationDoubleVectorKey.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkPVInformationKeys.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkUnsignedCharArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool vtkKORVADocumentBaseStructure::QUITE = false;

vtkInformationKeyMacro(vtkKORVADocumentBaseStructure, NAME, String);
vtkInformationKeyMacro(vtkKORVADocumentBaseStructure, UNIT, String);
vtkInformationKeyMacro(vtkKORVADocumentBaseStructure, BOUND_MIN_MAX_KORVADim_Dim, DoubleVector);
vtkInformationKeyMacro(vtkKORVADocumentBaseStructure, UPDATE_FIXED_DIMENSIONS, DoubleVector);

// An empty unit is stored as a missing UNIT key beside a present NAME key. GetCoordinateUnit
// relies on this pairing, and removing the key also clears a unit left by an earlier call on the
// same information object.
void vtkKORVADocumentBaseStructure::SetCoordinateKeys(
  vtkInformation* info, const std::string& name, const std::string& unit)
{
  info->Set(NAME(), name.c_str());
  if (unit.empty())
  {
    info->Remove(UNIT());
  }
  else
  {
    info->Set(UNIT(), unit.c_str());
  }
}

// Returns true with an empty unit when NAME is there without UNIT, which is how SetCoordinateKeys
// writes a coordinate that has no unit. With neither key it returns false and leaves unit as the
// caller had it.
bool vtkKORVADocumentBaseStructure::GetCoordinateUnit(vtkInformation* info, std::string& unit)
{
  if (info && info->Has(UNIT()))
  {
    const char* text = info->Get(UNIT());
    unit = text ? text : "";
    return true;
  }
  if (info && info->Has(NAME()))
  {
    unit.clear();
    return true;
  }
  return false;
}

namespace
{
/// Number of interpolation weights kept per KORVA dim.
constexpr std::size_t WeightStorage = 50;

const char* BoolText(bool value)
{
  return value ? "On" : "Off";
}
}

// The -1 in TimeStepsKORVADim matches no dim index, so the first PublishTimeSteps with an active
// time dim computes the steps. The -1 in OutputType likewise means that no type has been worked
// out yet.
vtkKORVADocumentBaseStructure::vtkKORVADocumentBaseStructure()
  : NumberOfDimsInEachKORVADim(vtkSmartPointer<vtkIntArray>::New())
  , TimeStepsKORVADim(-1)
  , TimeValue(0.0)
  , RegenerateMesh(true)
  , MeshPoints(vtkSmartPointer<vtkPoints>::New())
  , MeshCells(vtkSmartPointer<vtkCellArray>::New())
  , MeshCellTypes(vtkSmartPointer<vtkUnsignedCharArray>::New())
  , UseInterpolation(false)
  , ComputeDerivatives(false)
  , ExpandFields(false)
  , DoReconstruction(true)
  , TimeActive(false)
  , NumberOfKORVADims(0)
  , OutputType(-1)
  , OutputTypeChoice(OUTPUT_TYPE_OF_SETTINGS)
  , PointFoundFlag(true)
  , CellFoundFlag(true)
  , NamesDataInfo(vtkSmartPointer<vtkStringArray>::New())
  , UnitsDataInfo(vtkSmartPointer<vtkStringArray>::New())
  , MinRangeDataInfo(vtkSmartPointer<vtkDoubleArray>::New())
  , MaxRangeDataInfo(vtkSmartPointer<vtkDoubleArray>::New())
  , PosDataInfo(vtkSmartPointer<vtkDoubleArray>::New())
{
  this->MeshPoints->SetDataTypeToDouble();
  // Creates the id lists and sizes the tables for zero dims, so that they exist before the first
  // input is described.
  this->SetNumberOfKORVADims(0);
}

vtkKORVADocumentBaseStructure::~vtkKORVADocumentBaseStructure() = default;

// Grids, point and cell ids and cached cells start over, while names, units, ranges and positions
// are only resized: entries below the new count keep their old content until the caller overwrites
// them. A negative n counts as 0.
void vtkKORVADocumentBaseStructure::SetNumberOfKORVADims(int n)
{
  n = std::max(0, n);
  const auto size = static_cast<std::size_t>(n);
  this->NumberOfKORVADims = n;
  this->DataSetOfEachKORVADim.assign(size, nullptr);
  this->RegenerateMesh = true;

  this->PointIdOfEachKORVADim = vtkSmartPointer<vtkIdList>::New();
  this->PointIdOfEachKORVADim->SetNumberOfIds(n);
  this->CellIdOfEachKORVADim = vtkSmartPointer<vtkIdList>::New();
  this->CellIdOfEachKORVADim->SetNumberOfIds(n);
  this->CellOfEachKORVADim.resize(size);
  this->WeightsOfEachKORVADim.resize(size);
  // The fill value reaches only entries that are new; parametric coordinates of dims that existed
  // before stay as they were. The same holds for the weights resized in the loop below.
  this->PCoordsOfEachKORVADim.resize(size, { 0.0, 0.0, 0.0 });
  for (int i = 0; i < n; ++i)
  {
    this->PointIdOfEachKORVADim->SetId(i, 0);
    this->CellIdOfEachKORVADim->SetId(i, 0);
    this->CellOfEachKORVADim[i] = nullptr;
    this->WeightsOfEachKORVADim[i].resize(WeightStorage, 0.0);
  }

  this->NumberOfDimsInEachKORVADim->SetNumberOfComponents(1);
  this->NumberOfDimsInEachKORVADim->SetNumberOfTuples(n);

  this->MaxOfDimension.resize(size);
  this->MinOfDimension.resize(size);
  this->PosOfEachDimension.resize(size);
  this->NamesOfDimension.resize(size);
  this->UnitsOfDimension.resize(size);

  // The space choice survives when the number of dims is unchanged, for example when a file with 3
  // dims is read again. With another count the old flags would point at unrelated dims, so all are
  // cleared; the time flags below follow the same rule.
  if (this->ActiveKORVADimsForSpace.size() != size)
  {
    this->ActiveKORVADimsForSpace.assign(size, 0);
  }
  if (this->ActiveKORVADimForTime.size() != size)
  {
    this->ActiveKORVADimForTime.assign(size, 0);
  }
  // Derived from the flags again, because they may just have been cleared.
  this->TimeActive = std::find(this->ActiveKORVADimForTime.begin(),
                       this->ActiveKORVADimForTime.end(), 1) != this->ActiveKORVADimForTime.end();
}

vtkIntArray* vtkKORVADocumentBaseStructure::GetNumberOfDimsInEachKORVADim()
{
  return this->NumberOfDimsInEachKORVADim;
}

std::string vtkKORVADocumentBaseStructure::GetNamesOfDimension(int korvaDim, int dim) const
{
  return this->NamesOfDimension[korvaDim][dim];
}

std::string vtkKORVADocumentBaseStructure::GetUnitsOfDimension(int korvaDim, int dim)
{
  return this->UnitsOfDimension[korvaDim][dim];
}

double vtkKORVADocumentBaseStructure::GetPosOfEachDimension(int korvaDim, int dim)
{
  return this->PosOfEachDimension[korvaDim][dim];
}

// The asked value is recorded even when it equals the stored one, so RequestedPosition can return
// it after the stored position has been changed by other means. Modified() is called only on a
// real change, so repeating a position does not make the pipeline run again.
void vtkKORVADocumentBaseStructure::SetPosOfEachDimension(
  int korvaDim, int dim, const double& value)
{
  this->RequestedPositions[this->FlatCoordinateIndex(korvaDim, dim)] = value;
  double& stored = this->PosOfEachDimension[korvaDim][dim];
  if (stored != value || std::isnan(stored))
  {
    stored = value;
    this->Modified();
  }
}

// Dim 0 with coordinates x and y becomes "Partition 0 ( x,y ) ", trailing space included. Choices
// are matched against this whole text, so a change in its spacing would break names that callers
// have kept. The index in front keeps labels apart when two dims have equal coordinate names.
void vtkKORVADocumentBaseStructure::BuildVisualizationSpaceArrayNames()
{
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    std::string label = "Partition " + std::to_string(i) + " ( ";
    const std::vector<std::string>& names = this->NamesOfDimension[i];
    for (std::size_t j = 0; j < names.size(); ++j)
    {
      label += (j ? "," : "") + names[j];
    }
    label += " ) ";
    this->VisualizationSpaceArrayNames[i] = label;
  }
}

// Labels are built on first use and then reused, so ForgetCoordinateTexts has to run after names
// change. The pointer returned belongs to the label map and is valid until that map is cleared or
// rebuilt; an index without a label gives null.
const char* vtkKORVADocumentBaseStructure::GetVisualizationSpaceArrayName(int index)
{
  if (this->VisualizationSpaceArrayNames.empty() && this->NumberOfKORVADims > 0)
  {
    this->BuildVisualizationSpaceArrayNames();
  }
  auto found = this->VisualizationSpaceArrayNames.find(index);
  return found == this->VisualizationSpaceArrayNames.end() ? nullptr : found->second.c_str();
}

// Compares whole labels from index first onwards, so a caller can go on after a hit by passing i +
// 1. Returns -1 for a null name or when nothing matches.
int vtkKORVADocumentBaseStructure::FindKORVADimByListName(const char* name, int first)
{
  for (int i = std::max(0, first); i < this->NumberOfKORVADims && name; ++i)
  {
    const char* label = this->GetVisualizationSpaceArrayName(i);
    if (label && std::string(label) == name)
    {
      return i;
    }
  }
  return -1;
}

int vtkKORVADocumentBaseStructure::GetVisualizationSpaceArrayStatus(const char* name)
{
  const int i = this->FindKORVADimByListName(name);
  return i < 0 ? 0 : this->ActiveKORVADimsForSpace[i];
}

void vtkKORVADocumentBaseStructure::SetVisualizationSpaceStatus(const char* name, int status)
{
  if (this->ChoicesArePending())
  {
    // The null third argument marks this as a space choice; time choices pass a text there, even
    // if empty.
    this->KeepPendingStatus(name, status, nullptr);
    return;
  }
  for (int i = 0; i < this->NumberOfKORVADims && name; ++i)
  {
    const char* label = this->GetVisualizationSpaceArrayName(i);
    if (!label || std::string(label) != name)
    {
      continue;
    }
    if (!status)
    {
      // Switching off does not stop at the first match: it clears each dim that carries the label.
      this->ActiveKORVADimsForSpace[i] = 0;
    }
    else if (this->ActiveKORVADimsForSpace[i] != 1)
    {
      this->ActiveKORVADimsForSpace[i] = 1;
      this->Modified();
      // Switching on stops at the first matching dim that was still off, so if several dims shared
      // a label, repeated calls would switch them on one after another.
      break;
    }
  }
  this->Modified();
}

namespace
{
// The map is sorted by name, so index is the position in name order and not the order in which
// fields were added. An index past the end gives "none".
std::string FieldNameAt(
  const std::map<std::string, vtkSmartPointer<vtkDataArray>>& fields, unsigned int index)
{
  if (index >= fields.size())
  {
    return "none";
  }
  auto it = fields.begin();
  std::advance(it, index);
  return it->first;
}

// Lists the mode counts in the name order that FieldNameAt uses, so one number means the same
// field in both. With fields A of 3 modes and B of 5, byNumber becomes 3, 5. A field without a
// count gets one of 0 inserted into modes.
void RebuildByNumber(const std::map<std::string, vtkSmartPointer<vtkDataArray>>& fields,
  std::map<std::string, unsigned int>& modes, std::vector<unsigned int>& byNumber)
{
  byNumber.resize(fields.size());
  std::size_t f = 0;
  for (const auto& field : fields)
  {
    byNumber[f++] = modes[field.first];
  }
}
}

std::string vtkKORVADocumentBaseStructure::GetPointDataName(unsigned int field)
{
  return FieldNameAt(this->PointFields, field);
}

std::string vtkKORVADocumentBaseStructure::GetCellDataName(unsigned int field)
{
  return FieldNameAt(this->CellFields, field);
}

// Returns a reference into the map so that the caller can also set the count. Asking for an
// unknown field adds it with a count of 0.
unsigned int& vtkKORVADocumentBaseStructure::GetNumberOfModesOfPointData(const std::string& field)
{
  return this->NumberOfModesOfPointData[field];
}

unsigned int& vtkKORVADocumentBaseStructure::GetNumberOfModesOfCellData(const std::string& field)
{
  return this->NumberOfModesOfCellData[field];
}

std::map<std::string, unsigned int>& vtkKORVADocumentBaseStructure::GetNumberOfModesOfPointData()
{
  return this->NumberOfModesOfPointData;
}

std::map<std::string, unsigned int>& vtkKORVADocumentBaseStructure::GetNumberOfModesOfCellData()
{
  return this->NumberOfModesOfCellData;
}

// Indexes the vector without a range check: field must be below the number of point fields, and
// UpdateInternalData must have run since the fields last changed.
unsigned int& vtkKORVADocumentBaseStructure::GetNumberOfModesOfPointDataByNumber(
  unsigned int& field)
{
  return this->NumberOfModesOfPointDataByNumber[field];
}

unsigned int& vtkKORVADocumentBaseStructure::GetNumberOfModesOfCellDataByNumber(unsigned int& field)
{
  return this->NumberOfModesOfCellDataByNumber[field];
}

// To be called after fields or their mode counts change; the lists by number are copies and do not
// follow the maps on their own.
void vtkKORVADocumentBaseStructure::UpdateInternalData()
{
  RebuildByNumber(
    this->PointFields, this->NumberOfModesOfPointData, this->NumberOfModesOfPointDataByNumber);
  RebuildByNumber(
    this->CellFields, this->NumberOfModesOfCellData, this->NumberOfModesOfCellDataByNumber);
}

// Gives the point and cell caches one null slot per KORVA dim, field and mode: with 2 dims and a
// field of 3 modes, each dim gets a row of three nulls for it. The rows take their length from the
// mode counts, so the counts must be final before this is called.
void vtkKORVADocumentBaseStructure::ResetModeArrayCaches()
{
  const auto reset = [this](std::vector<std::vector<std::vector<vtkDataArray*>>>& cache,
                       const std::map<std::string, vtkSmartPointer<vtkDataArray>>& fields,
                       std::map<std::string, unsigned int>& modes)
  {
    cache.assign(static_cast<std::size_t>(this->NumberOfKORVADims), {});
    for (auto& perField : cache)
    {
      for (const auto& field : fields)
      {
        perField.emplace_back(modes[field.first], nullptr);
      }
    }
  };
  reset(this->PointArraysOfEachKORVADim, this->PointFields, this->NumberOfModesOfPointData);
  this->Reported.clear();
  reset(this->CellArraysOfEachKORVADim, this->CellFields, this->NumberOfModesOfCellData);
  this->ConvertedModeArrays.clear();
  this->Factors.reset();
}

// Registers the fields found and their mode counts, adding to what the maps already hold. A field
// whose set of modes is empty is skipped and so does not show up in the field lists.
void vtkKORVADocumentBaseStructure::SetFieldModes(
  bool points, const std::map<std::string, std::set<unsigned int>>& modes)
{
  auto& fields = points ? this->PointFields : this->CellFields;
  auto& counts = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
  for (const auto& field : modes)
  {
    if (field.second.empty())
    {
      continue;
    }
    fields[field.first] = nullptr;
    // The set is sorted, so its last element is the highest mode. The count is that plus one, not
    // the number of modes present: modes 0, 1 and 3 give 4, so that mode 3 can be indexed and mode
    // 2 keeps an empty place.
    counts[field.first] = *field.second.rbegin() + 1;
    const std::vector<unsigned int> missing = korva::MissingModes(field.second);
    if (missing.empty())
    {
      continue;
    }
    const std::string text = std::string(points ? "Point" : "Cell") + " field " + field.first +
      " has no mode" + (missing.size() > 1 ? "s " : " ") + korva::ListOfNumbers(missing) +
      " (no array of it, or not on every KORVA dim): its sum is that of modes " +
      korva::ListOfNumbers(std::vector<unsigned int>(field.second.begin(), field.second.end())) +
      ".";
    // insert reports true only for a text not seen before, so the same gap is not warned about
    // again when the input is read another time. A different set of missing modes makes a new text
    // and is reported.
    if (this->ModeGapsReported.insert(text).second)
    {
      vtkWarningMacro(<< text);
    }
  }
}

vtkTypeBool vtkKORVADocumentBaseStructure::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  // Picks the handler by the key the request carries; a request with none of these four keys goes
  // to the superclass. The lambda captures by reference, which works because it is used before
  // this method returns.
  const auto dispatch = [&]() -> int
  {
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()))
    {
      return this->RequestData(request, inInfo, outInfo);
    }
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA_OBJECT()))
    {
      return this->RequestDataObject(request, inInfo, outInfo);
    }
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_INFORMATION()))
    {
      return this->RequestInformation(request, inInfo, outInfo);
    }
    if (request->Has(vtkStreamingDemandDrivenPipeline::REQUEST_UPDATE_EXTENT()))
    {
      return this->RequestUpdateExtent(request, inInfo, outInfo);
    }
    return this->Superclass::ProcessRequest(request, inInfo, outInfo);
  };
  // AbandonPass gets the same request, so it can tell a data pass, which has an output to put
  // back, from the other passes.
  return korva::Guarded(
    this, korva::PassName(request), dispatch, [&] { this->AbandonPass(request, outInfo); });
}

void vtkKORVADocumentBaseStructure::AbandonPass(
  vtkInformation* request, vtkInformationVector* outInfo)
{
  // Forgetting the space dims of the last mesh and asking for a new one keeps the next pass from
  // reusing a mesh that the abandoned pass may have left half built.
  this->SpaceDimsOfLastMesh.clear();
  this->RegenerateMesh = true;
  // Only a data pass fills the output, so only then is the earlier content put back, on port 0.
  // The other passes may not have an output object at all.
  if (request && request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()) && outInfo &&
    outInfo->GetNumberOfInformationObjects() > 0)
  {
    this->RestoreLastGoodOutput(vtkDataObject::GetData(outInfo, 0));
  }
}

void vtkKORVADocumentBaseStructure::KeepAsLastGoodOutput(vtkDataObject* output)
{
  // A null output leaves the copy kept from an earlier pass in place.
  if (!output)
  {
    return;
  }
  // The copy of the pass before is refilled: a new one each pass would be built and freed.
  if (!this->LastGoodOutput ||
    std::strcmp(this->LastGoodOutput->GetClassName(), output->GetClassName()) != 0)
  {
    // NewInstance returns an object with one reference already counted; TakeReference adopts it,
    // where a plain assignment would add a second one and leak the object.
    this->LastGoodOutput.TakeReference(output->NewInstance());
  }
  // A shallow copy shares the arrays with the output, so keeping it costs little memory. It also
  // means that changing those arrays in place would change the kept copy too.
  this->LastGoodOutput->ShallowCopy(output);
}

void vtkKORVADocumentBaseStructure::RestoreLastGoodOutput(vtkDataObject* output)
{
  // The kept object is copied back only into an output of its class or a derived one. Otherwise
  // the output is left as it is.
  if (output && this->LastGoodOutput && output->IsA(this->LastGoodOutput->GetClassName()))
  {
    output->ShallowCopy(this->LastGoodOutput);
  }
}

// Keeps the current output object when its type already fits, so consumers holding it see no
// needless replacement. Returns false, with the information unchanged, when no object of the type
// can be created.
bool vtkKORVADocumentBaseStructure::EnsureOutputObject(vtkInformation* outInfo, int type)
{
  vtkDataObject* current = outInfo->Get(vtkDataObject::DATA_OBJECT());
  if (current && current->GetDataObjectType() == type)
  {
    return true;
  }
  vtkSmartPointer<vtkDataObject> created;
  created.TakeReference(vtkDataObjectTypes::NewDataObject(type));
  if (!created)
  {
    return false;
  }
  // Tells the streaming pipeline whether the new output is requested by 3D extent, as structured
  // grids are, or by pieces; a value left from the former type would lead to the wrong kind of
  // update request.
  outInfo->Set(vtkDataObject::DATA_EXTENT_TYPE(), created->GetExtentType());
  outInfo->Set(vtkDataObject::DATA_OBJECT(), created);
  // The kept copy was made of the replaced output and no longer fits the new one.
  this->LastGoodOutput = nullptr;
  return true;
}

// Without an active time dim the time keys are removed, so the input stops being offered as time
// dependent. Otherwise the first flagged dim supplies the label and the steps. Returns false only
// when ComputeTimeSteps fails.
bool vtkKORVADocumentBaseStructure::PublishTimeSteps(vtkInformation* outInfo)
{
  if (!this->TimeActive)
  {
    outInfo->Remove(vtkPVInformationKeys::TIME_LABEL_ANNOTATION());
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
    return true;
  }
  const auto& flags = this->ActiveKORVADimForTime;
  const int t = static_cast<int>(std::find(flags.begin(), flags.end(), 1) - flags.begin());
  if (t >= this->NumberOfKORVADims || this->NamesOfDimension[t].empty())
  {
    return true;
  }
  // The first coordinate is enough, since ApplyTimeStatus flags only dims that have exactly one.
  // Name t with unit s gives the label "t s".
  const std::string label = this->NamesOfDimension[t][0] + " " + this->UnitsOfDimension[t][0];
  outInfo->Set(vtkPVInformationKeys::TIME_LABEL_ANNOTATION(), label.c_str());
  // The steps are kept for the dim they were computed for, so later passes skip the work. If the
  // data behind that same dim changes, TimeStepsKORVADim has to be reset for them to be computed
  // again.
  if (t != this->TimeStepsKORVADim)
  {
    std::vector<double> times;
    if (!this->ComputeTimeSteps(t, times))
    {
      // Steps of an earlier time dim must not stand for those of this one.
      outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
      outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
      return false;
    }
    // TIME_STEPS is expected in ascending order, and the range below takes the first and last
    // entries as its minimum and maximum.
    std::sort(times.begin(), times.end());
    this->TimeSteps = times;
    // Set only after success, so a failed computation is tried again in the next pass.
    this->TimeStepsKORVADim = t;
  }
  if (!this->TimeSteps.empty())
  {
    outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_STEPS(), this->TimeSteps.data(),
      static_cast<int>(this->TimeSteps.size()));
    const double range[2] = { this->TimeSteps.front(), this->TimeSteps.back() };
    outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_RANGE(), range, 2);
  }
  return true;
}

// The base version succeeds without adding steps; a subclass that can find them overrides it.
bool vtkKORVADocumentBaseStructure::ComputeTimeSteps(int, std::vector<double>&)
{
  return true;
}

// Folds the type of one more space grid into the type found so far, starting from -1. Image then
// rectilinear, or the reverse, gives rectilinear; two curvilinear grids give unstructured. An
// unknown type, such as the -1 of a dim without a grid, leaves current unchanged.
int vtkKORVADocumentBaseStructure::CombineOutputType(
  int current, int type, bool unstructuredAfterPolyData)
{
  // A curvilinear grid is handed out as it is only alone: its product with another structured
  // grid has no structured form and is built cell by cell.
  const auto isStructured = [](int t)
  {
    return t == VTK_STRUCTURED_GRID || t == VTK_RECTILINEAR_GRID || t == VTK_IMAGE_DATA ||
      t == VTK_UNIFORM_GRID;
  };
  if ((type == VTK_STRUCTURED_GRID || current == VTK_STRUCTURED_GRID) && isStructured(type) &&
    isStructured(current))
  {
    return VTK_UNSTRUCTURED_GRID;
  }
  switch (type)
  {
    case VTK_POLY_DATA:
      // One poly data grid alone stays poly data; as soon as another grid came before it, the
      // result is unstructured.
      return current == -1 ? VTK_POLY_DATA : VTK_UNSTRUCTURED_GRID;
    case VTK_STRUCTURED_GRID:
      return current == -1 ? VTK_STRUCTURED_GRID : current;
    case VTK_RECTILINEAR_GRID:
      return current == -1 || current == VTK_UNIFORM_GRID ? VTK_RECTILINEAR_GRID : current;
    case VTK_UNSTRUCTURED_GRID:
      // The flag decides the one open case: poly data followed by an unstructured grid becomes
      // unstructured when it is set and stays poly data when it is not.
      return current == -1 || current == VTK_STRUCTURED_GRID || current == VTK_RECTILINEAR_GRID ||
          current == VTK_UNIFORM_GRID || (unstructuredAfterPolyData && current == VTK_POLY_DATA)
        ? VTK_UNSTRUCTURED_GRID
        : current;
    case VTK_IMAGE_DATA:
    case VTK_UNIFORM_GRID:
      // Both image types are reported as VTK_UNIFORM_GRID, which is why the other methods test for
      // that value alone.
      return current == -1 ? VTK_UNIFORM_GRID : current;
    default:
      return current;
  }
}

// Combines the types of the grids chosen for space, in dim order, and then lets FastestOutputType
// replace the result. With no space dim chosen the output is unstructured.
int vtkKORVADocumentBaseStructure::ReadOutputType()
{
  int type = -1;
  bool anySpace = false;
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    if (!this->ActiveKORVADimsForSpace[i])
    {
      continue;
    }
    anySpace = true;
    vtkDataSet* dataSet = this->DataSetOfEachKORVADim[i];
    type = CombineOutputType(type, dataSet ? dataSet->GetDataObjectType() : -1, true);
  }
  this->OutputType = anySpace ? this->FastestOutputType(type) : VTK_UNSTRUCTURED_GRID;
  return this->OutputType;
}

// A choice set on this object wins; the general settings are asked only while it stands at
// OUTPUT_TYPE_OF_SETTINGS.
bool vtkKORVADocumentBaseStructure::WantsFastestOutput() const
{
  const int choice = this->OutputTypeChoice == OUTPUT_TYPE_OF_SETTINGS
    ? vtkKORVAGeneralSettings::GetInstance()->GetOutputType()
    : this->OutputTypeChoice;
  return choice == vtkKORVAGeneralSettings::FASTEST_EXACT;
}

// Leaves the stored type unless the space is made of at least two lines, each a KORVA dim with one
// coordinate. Evenly spaced lines give an image. If one of them is uneven, two lines give an
// unstructured grid and three a rectilinear one.
int vtkKORVADocumentBaseStructure::FastestOutputType(int storedType) const
{
  if (!this->WantsFastestOutput())
  {
    return storedType;
  }
  int lines = 0;
  bool even = true;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (!this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    const auto spacing = this->NumberOfDimsInEachKORVADim->GetValue(d) == 1
      ? static_cast<korva::LineSpacing>(this->SpacingOfLine(this->DataSetOfEachKORVADim[d]))
      : korva::LineSpacing::None;
    // A single dim that is not a line, or has no grid, rules out the line forms for the whole
    // space.
    if (spacing == korva::LineSpacing::None)
    {
      return storedType;
    }
    even = even && spacing == korva::LineSpacing::Even;
    ++lines;
  }
  // ParaView draws a flat image as one texture, quads faster than a flat rectilinear grid (its
  // geometry filter walks those cell by cell), and the faces of a rectilinear grid faster than
  // those of hexahedra.
  if (lines < 2)
  {
    return storedType;
  }
  if (even)
  {
    return VTK_UNIFORM_GRID;
  }
  return lines == 2 ? VTK_UNSTRUCTURED_GRID : VTK_RECTILINEAR_GRID;
}

// Puts structured versions of the line grids into DataSetOfEachKORVADim and returns a guard that
// puts the stored grids back when its last copy goes. The caller must hold the guard while it
// builds the output and let it go before this object is destroyed. For output types other than
// image and rectilinear nothing is swapped.
std::shared_ptr<void> vtkKORVADocumentBaseStructure::UseStructuredLines(
  const std::vector<int>& space)
{
  const bool image = this->OutputType == VTK_UNIFORM_GRID;
  if (!image && this->OutputType != VTK_RECTILINEAR_GRID)
  {
    return nullptr;
  }
  // Lines of grids replaced since (read again, another input) are let go.
  for (auto kept = this->StructuredLines.begin(); kept != this->StructuredLines.end();)
  {
    // This clean-up looks up the stored grids in the table, so it has to come before the swap, and
    // an earlier guard must be gone by then: with lines in the table their grids would seem
    // replaced.
    const auto& grids = this->DataSetOfEachKORVADim;
    const bool current = std::find(grids.begin(), grids.end(), kept->first) != grids.end();
    // erase returns the iterator after the removed entry; advancing the erased one would be
    // invalid.
    kept = current ? std::next(kept) : this->StructuredLines.erase(kept);
  }
  struct Swap
  {
    int KORVADim;
    vtkDataSet* Stored;
  };
  std::vector<Swap> swaps;
  for (int d : space)
  {
    // A negative entry in space stands for no dim and is passed over.
    vtkDataSet* grid = d >= 0 ? this->DataSetOfEachKORVADim[d] : nullptr;
    // For rectilinear output an image or rectilinear grid can stay as stored. For image output a
    // rectilinear grid must be converted too, so only images are left alone.
    const bool structured =
      vtkImageData::SafeDownCast(grid) || (!image && vtkRectilinearGrid::SafeDownCast(grid));
    vtkDataSet* line = grid && !structured ? this->StructuredLine(grid, image) : nullptr;
    if (line)
    {
      swaps.push_back({ d, grid });
      this->DataSetOfEachKORVADim[d] = line;
    }
  }
  // The shared pointer holds null and exists for its deleter, which runs even for a null pointer.
  // It therefore compares equal to null although a swap is active, so testing it says nothing
  // about whether lines were swapped in.
  return std::shared_ptr<void>(nullptr,
    [this, swaps](void*)
    {
      for (const Swap& swap : swaps)
      {
        this->DataSetOfEachKORVADim[swap.KORVADim] = swap.Stored;
      }
    });
}

// Facts are kept per grid and hold while its modification time is the same. A newer time resets
// the whole entry, including the converted line, so a line never outlives the points it was made
// from. The grid must not be null.
vtkKORVADocumentBaseStructure::KeptLine& vtkKORVADocumentBaseStructure::LineFacts(
  vtkDataSet* grid) const
{
  KeptLine& kept = this->StructuredLines[grid];
  if (kept.Time != grid->GetMTime())
  {
    kept = KeptLine();
    kept.Time = grid->GetMTime();
    kept.Spacing = static_cast<int>(korva::LineSpacingOf(grid));
  }
  return kept;
}

int vtkKORVADocumentBaseStructure::SpacingOfLine(vtkDataSet* grid) const
{
  return grid ? this->LineFacts(grid).Spacing : static_cast<int>(korva::LineSpacing::None);
}

vtkDataSet* vtkKORVADocumentBaseStructure::StructuredLine(vtkDataSet* grid, bool image)
{
  // The same object pass after pass while the stored grid is unchanged: what the passes cache
  // of a grid (its mode arrays, located cells) stays valid.
  KeptLine& kept = this->LineFacts(grid);
  // One form is kept per grid, so changing between image and rectilinear output converts the line
  // again.
  if (!kept.Line || kept.Image != image)
  {
    kept.Line = korva::LineAsStructured(grid, image);
    kept.Image = image;
  }
  return kept.Line;
}

// This total is the length of the flat numbering used by FlatCoordinateIndex and the DataInfo
// arrays: dims with coordinates (x, y) and (t) give 3.
int vtkKORVADocumentBaseStructure::GetNumberOfCoordinates() const
{
  int total = 0;
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    total += static_cast<int>(this->NamesOfDimension[i].size());
  }
  return total;
}

// Fills the array once, in flat coordinate order, and leaves it alone while it has content. New
// names or units show up only after ForgetCoordinateTexts has emptied it.
void vtkKORVADocumentBaseStructure::FillCoordinateTexts(vtkStringArray* array, bool names)
{
  if (array->GetNumberOfValues() > 0)
  {
    return;
  }
  const auto& texts = names ? this->NamesOfDimension : this->UnitsOfDimension;
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    for (const std::string& text : texts[i])
    {
      array->InsertNextValue(text);
    }
  }
}

void vtkKORVADocumentBaseStructure::CopyCoordinateValues(
  vtkDoubleArray* array, const std::vector<std::vector<double>>& values)
{
  // Sized to the current coordinates, so that new inputs never write past the end.
  array->SetNumberOfValues(this->GetNumberOfCoordinates());
  vtkIdType flat = 0;
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    for (std::size_t j = 0; j < this->NamesOfDimension[i].size(); ++j)
    {
      // A dim with fewer values than names is padded with 0, so the values of the dims after it
      // keep their flat index.
      array->SetValue(flat++, j < values[i].size() ? values[i][j] : 0.0);
    }
  }
}

// Adds up the coordinates of the dims before this one: with 2, 1 and 1 coordinates, dim 2 and
// coordinate 0 give 0 + 2 + 1 = 3. Since this depends on the names, they must be filled in before
// positions are set.
int vtkKORVADocumentBaseStructure::FlatCoordinateIndex(int korvaDim, int dim) const
{
  int flat = dim;
  for (int i = 0; i < korvaDim; ++i)
  {
    flat += static_cast<int>(this->NamesOfDimension[i].size());
  }
  return flat;
}

// Prefers the value last asked for over the one in use, which may differ from it; a coordinate
// that was never asked for gives its current position.
double vtkKORVADocumentBaseStructure::RequestedPosition(int korvaDim, int dim) const
{
  const auto asked = this->RequestedPositions.find(this->FlatCoordinateIndex(korvaDim, dim));
  return asked != this->RequestedPositions.end() ? asked->second
                                                 : this->PosOfEachDimension[korvaDim][dim];
}

// Changes one position by its flat index. True means that the value was taken, either applied or
// queued; Modified() is not called here, so that is left to the caller.
bool vtkKORVADocumentBaseStructure::SetFlatPosition(
  vtkDoubleArray* positions, int index, double value)
{
  // Checked before queueing, so that NaN and infinity do not reach the pending positions either.
  if (!std::isfinite(value))
  {
    vtkWarningMacro("Fixed position " << index << " ignored: " << value << " is not a number.");
    return false;
  }
  // The upper bound cannot be checked while the coordinates are unknown; the replay calls this
  // method again and checks it then. A later value for the same index replaces the queued one.
  if (this->ChoicesArePending() && index >= 0)
  {
    this->PendingPositions[index] = value;
    return true;
  }
  const int total = this->GetNumberOfCoordinates();
  if (index < 0 || index >= total)
  {
    vtkWarningMacro(
      "Fixed position " << index << " ignored: there are " << total << " coordinate(s).");
    return false;
  }
  this->RequestedPositions[index] = value;
  // Refreshes the whole array first, so that copying it back below changes the one position asked
  // for and keeps the others.
  this->CopyCoordinateValues(positions, this->PosOfEachDimension);
  positions->SetValue(index, value);
  vtkIdType flat = 0;
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    // The array was laid out by the number of names, so each dim must have as many positions as
    // names; otherwise flat would drift and later dims would receive values of their neighbours.
    for (double& position : this->PosOfEachDimension[i])
    {
      position = positions->GetValue(flat++);
    }
  }
  return true;
}

// Flags the dims with this label for time, or clears them. Switching one on does not switch off
// another, so several can be flagged at once, and PublishTimeSteps then uses the first.
void vtkKORVADocumentBaseStructure::ApplyTimeStatus(
  const char* label, int status, const char* dimensionalityWarning)
{
  if (this->ChoicesArePending())
  {
    // A null warning is turned into an empty text, because null would file the choice under space.
    this->KeepPendingStatus(label, status, dimensionalityWarning ? dimensionalityWarning : "");
    return;
  }
  if (status)
  {
    for (int i = this->FindKORVADimByListName(label); i >= 0;
         i = this->FindKORVADimByListName(label, i + 1))
    {
      // Time needs a single value per step, so a dim with two or more coordinates is refused with
      // the caller's warning.
      if (this->NumberOfDimsInEachKORVADim->GetValue(i) == 1)
      {
        this->ActiveKORVADimForTime[i] = 1;
        this->TimeActive = true;
      }
      else
      {
        vtkWarningMacro(<< dimensionalityWarning);
      }
    }
  }
  else
  {
    for (int i = this->FindKORVADimByListName(label); i >= 0;
         i = this->FindKORVADimByListName(label, i + 1))
    {
      this->ActiveKORVADimForTime[i] = 0;
    }
    // Another dim may still be flagged, so the state is worked out from all flags and not simply
    // set to false.
    this->TimeActive = std::find(this->ActiveKORVADimForTime.begin(),
                         this->ActiveKORVADimForTime.end(), 1) != this->ActiveKORVADimForTime.end();
  }
  this->Modified();
}

// True while the dims are not yet described or there are none; labels and flat indices cannot be
// resolved then.
bool vtkKORVADocumentBaseStructure::ChoicesArePending() const
{
  return this->AwaitingKORVADims || this->NumberOfKORVADims == 0;
}

void vtkKORVADocumentBaseStructure::KeepPendingStatus(
  const char* name, int status, const char* timeWarning)
{
  if (!name)
  {
    return;
  }
  const bool time = timeWarning != nullptr;
  // Only the latest choice for a list name counts.
  auto& pending = this->PendingStatuses;
  // Space and time choices for one name are kept apart. The new choice goes to the end of the
  // list, so the replay follows the order of the latest choices.
  pending.erase(
    std::remove_if(pending.begin(), pending.end(),
      [&](const PendingStatus& kept) { return kept.Name == name && kept.Time == time; }),
    pending.end());
  pending.push_back({ name, status, time, time ? timeWarning : "" });
  this->Modified();
}

// Called once names and dims are filled in, to apply the choices made too early. Returns true if
// there were queued choices to go through, even when some were ignored, and false if there was
// nothing to do. With no dims the queue is kept for a later description.
bool vtkKORVADocumentBaseStructure::KORVADimsDescribed()
{
  // Cleared first, because the setters called below would otherwise put the choices back into the
  // queue.
  this->AwaitingKORVADims = false;
  if (this->NumberOfKORVADims == 0 ||
    (this->PendingStatuses.empty() && this->PendingPositions.empty()))
  {
    return false;
  }
  std::vector<PendingStatus> statuses;
  // Swapping moves the queue into a local list, so the loops do not run over a container that a
  // setter might change, and no choice is replayed twice.
  statuses.swap(this->PendingStatuses);
  std::map<int, double> positions;
  positions.swap(this->PendingPositions);
  for (const PendingStatus& choice : statuses)
  {
    // Only switching on an unknown name is worth a warning; switching it off would change nothing.
    if (choice.Status && this->FindKORVADimByListName(choice.Name.c_str()) < 0)
    {
      vtkWarningMacro("The " << (choice.Time ? "time" : "space") << " choice \"" << choice.Name
                             << "\" names no KORVA dim of this input; it is ignored.");
      continue;
    }
    if (choice.Time)
    {
      this->ApplyTimeStatus(choice.Name.c_str(), choice.Status, choice.TimeWarning.c_str());
    }
    else
    {
      this->SetVisualizationSpaceStatus(choice.Name.c_str(), choice.Status);
    }
  }
  for (const auto& position : positions)
  {
    // Indices beyond the coordinates now known are refused there with a warning.
    this->SetFlatPosition(this->PosDataInfo, position.first, position.second);
  }
  return true;
}

// Needed whenever names or units change: the two text arrays and the labels are filled only when
// empty and would go on showing the former input.
void vtkKORVADocumentBaseStructure::ForgetCoordinateTexts()
{
  this->NamesDataInfo->Initialize();
  this->UnitsDataInfo->Initialize();
  this->VisualizationSpaceArrayNames.clear();
}

vtkStringArray* vtkKORVADocumentBaseStructure::GetKORVADimsNamesDataInfo()
{
  this->FillCoordinateTexts(this->NamesDataInfo, true);
  return this->NamesDataInfo;
}

vtkStringArray* vtkKORVADocumentBaseStructure::GetKORVADimsUnitsDataInfo()
{
  this->FillCoordinateTexts(this->UnitsDataInfo, false);
  return this->UnitsDataInfo;
}

// Unlike the texts, the values are copied again on each call, so they follow the model. The array
// returned is the same object each time, and a later call overwrites what was in it.
vtkDoubleArray* vtkKORVADocumentBaseStructure::GetKORVADimsMinRangeDataInfo()
{
  this->CopyCoordinateValues(this->MinRangeDataInfo, this->MinOfDimension);
  return this->MinRangeDataInfo;
}

vtkDoubleArray* vtkKORVADocumentBaseStructure::GetKORVADimsMaxRangeDataInfo()
{
  this->CopyCoordinateValues(this->MaxRangeDataInfo, this->MaxOfDimension);
  return this->MaxRangeDataInfo;
}

// SetFlatPosition may be given this same array, as in the replay of queued positions. Values
// written into it directly do not reach the model and are lost at the next call.
vtkDoubleArray* vtkKORVADocumentBaseStructure::GetKORVADimsPosDataInfo()
{
  this->CopyCoordinateValues(this->PosDataInfo, this->PosOfEachDimension);
  return this->PosDataInfo;
}

// Time and space choices share one set of labels, so a name from either list finds the same dim.
const char* vtkKORVADocumentBaseStructure::GetVisualizationTimeArrayName(int index)
{
  return this->GetVisualizationSpaceArrayName(index);
}

int vtkKORVADocumentBaseStructure::GetVisualizationTimeArrayStatus(const char* name)
{
  const int i = this->FindKORVADimByListName(name);
  return i < 0 ? 0 : this->ActiveKORVADimForTime[i];
}

void vtkKORVADocumentBaseStructure::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "NumberOfKORVADims: " << this->NumberOfKORVADims << "\n";
  os << indent << "UseInterpolation: " << BoolText(this->UseInterpolation) << "\n";
  os << indent << "ComputeDerivatives: " << BoolText(this->ComputeDerivatives) << "\n";
  os << indent << "ExpandFields: " << BoolText(this->ExpandFields) << "\n";
  os << indent << "DoReconstruction: " << BoolText(this->DoReconstruction) << "\n";
  os << indent << "TimeActive: " << BoolText(this->TimeActive) << "\n";
  os << indent << "OutputType: " << this->OutputType << "\n";
  os << indent << "OutputTypeChoice: " << this->OutputTypeChoice << "\n";
  os << indent << "PointFields: " << this->PointFields.size() << "\n";
  os << indent << "CellFields: " << this->CellFields.size() << "\n";
}
