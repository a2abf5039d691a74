/*
 * Builds the product of several small grids, one per KORVA dim, from those chosen for space. The
 * three passes that look at the inputs (data object, information, data) each start with
 * PrepareDocumentInput, which brings the vectors indexed by KORVA dim in line with the inputs and
 * tells whether they are complete. The data pass then counts the modes, generates the requested
 * piece and hands it out, or puts the last good output back on failure. Names, ranges and
 * positions are derived from the grids, so a grid has to be set before its coordinates are
 * described.
 */
#include "vtkReconstruction.h"

#include "lineaxes.h"
#include "modenames.h"
#include "timevalues.h"

#include "vtkAlgorithmOutput.h"
#include "vtkCell.h"
#include "vtkCellData.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkStructuredGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

vtkStandardNewMacro(vtkReconstruction);

namespace
{
// Indexed by the coordinate's place within its KORVA dim. The letter completes both the title
// array's name ("AxisTitleForX") and the fallback names, such as "dim 2 X" and "unitX".
const char* const AxisLetters[3] = { "X", "Y", "Z" };

/// The first leaf of a composite data set that is a data set, or null.
vtkDataSet* FirstDataSetLeaf(vtkCompositeDataSet* composite)
{
  // CollectGrids passes the result of a cast, so null here means an input that is no composite.
  if (!composite)
  {
    return nullptr;
  }
  vtkSmartPointer<vtkCompositeDataIterator> it;
  it.TakeReference(composite->NewIterator());
  for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
  {
    if (auto* dataSet = vtkDataSet::SafeDownCast(it->GetCurrentDataObject()))
    {
      return dataSet;
    }
  }
  return nullptr;
}

/// The arrays that look like modes ("U_0", "U_01", "U_010", ...) of every KORVA dim, field by
/// field.
struct ModeArrayNames
{
  // Holds each name that splits into field and digits, while ModesPerKORVADim holds just the
  // numbers that parse as modes. Both are indexed in the order of the AddKORVADim calls, which has
  // to be the order of the KORVA dims.
  std::vector<std::map<std::string, std::set<std::string>>> PerKORVADim;
  /// Per KORVA dim and field, the mode numbers of its arrays.
  std::vector<std::map<std::string, std::set<unsigned int>>> ModesPerKORVADim;

  void AddKORVADim(vtkDataSetAttributes* attributes)
  {
    this->PerKORVADim.emplace_back();
    // Both vectors grow even for a grid without arrays. Otherwise later KORVA dims would shift,
    // and a mode missing here would pass as present on every one.
    this->ModesPerKORVADim.emplace_back();
    for (int a = 0; a < attributes->GetNumberOfArrays(); ++a)
    {
      std::string field;
      std::string digits;
      unsigned int mode = 0;
      const char* name = attributes->GetArrayName(a);
      if (!name || !korva::SplitFieldAndDigits(name, field, digits))
      {
        continue;
      }
      this->PerKORVADim.back()[field].insert(name);
      // A name that splits but does not parse stays in PerKORVADim alone, which is how Unused
      // later finds it to report.
      if (korva::ParseModeName(name, field, mode))
      {
        this->ModesPerKORVADim.back()[field].insert(mode);
      }
    }
  }

  /// Per field, its modes: those on every KORVA dim, or with expand those on any.
  std::map<std::string, std::set<unsigned int>> Modes(bool expand) const
  {
    std::map<std::string, std::set<unsigned int>> modes;
    for (const auto& perDim : this->PerKORVADim)
    {
      for (const auto& field : perDim)
      {
        modes[field.first]; // listed, so that arrays that are no mode are reported
      }
    }
    for (auto& field : modes)
    {
      // Counts the KORVA dims that have each mode. The modes come from sets, so U_0 and U_00 on
      // one KORVA dim count once. Modes 0, 1, 2 on one and 0, 1 on another give 2, 2 and 1: mode 2
      // stays only with expand.
      std::map<unsigned int, std::size_t> holders;
      for (const auto& perDim : this->ModesPerKORVADim)
      {
        auto found = perDim.find(field.first);
        // A KORVA dim without the field counts as one without modes. The set made by the
        // conditional lives until the loop ends.
        for (unsigned int m : found == perDim.end() ? std::set<unsigned int>() : found->second)
        {
          ++holders[m];
        }
      }
      for (const auto& holder : holders)
      {
        if (expand || holder.second == this->ModesPerKORVADim.size())
        {
          field.second.insert(holder.first);
        }
      }
    }
    return modes;
  }

  bool Has(std::size_t d, const std::string& field, const std::string& name) const
  {
    auto found = this->PerKORVADim[d].find(field);
    return found != this->PerKORVADim[d].end() && found->second.count(name) > 0;
  }

  /// The name the engine finds mode m by on KORVA dim d (the first of its names there).
  std::string Lookup(std::size_t d, const std::string& field, unsigned int m) const
  {
    const std::vector<std::string> names = korva::ModeArrayNames(field, m);
    for (const std::string& name : names)
    {
      if (this->Has(d, field, name))
      {
        return name;
      }
    }
    // No candidate exists on this KORVA dim. Unused can still put this name among the used ones,
    // because it matches no array there.
    return names.front();
  }

  /// The field's arrays that none of its first count modes uses, with their KORVA dim.
  std::vector<std::string> Unused(const std::string& field, unsigned int count) const
  {
    std::vector<std::string> unused;
    for (std::size_t d = 0; d < this->PerKORVADim.size(); ++d)
    {
      auto found = this->PerKORVADim[d].find(field);
      if (found == this->PerKORVADim[d].end())
      {
        continue;
      }
      // Built from one lookup per mode, so of two arrays for the same mode just the one found
      // first counts as used and the other is reported. A count of 0 leaves the set empty and
      // reports the field's arrays one and all.
      std::set<std::string> used;
      for (unsigned int m = 0; m < count; ++m)
      {
        used.insert(this->Lookup(d, field, m));
      }
      for (const std::string& name : found->second)
      {
        if (!used.count(name))
        {
          unused.push_back(name + " of KORVA dim " + std::to_string(d));
        }
      }
    }
    return unused;
  }
};

/// Asks an input for all of its data: every process reconstructs its own piece of the product
/// from the whole grids of the KORVA dims, which are small.
void RequestWholeInput(vtkInformation* inInfo)
{
  using Pipeline = vtkStreamingDemandDrivenPipeline;
  // Piece 0 of 1 without ghost levels is the whole data set.
  inInfo->Set(Pipeline::UPDATE_PIECE_NUMBER(), 0);
  inInfo->Set(Pipeline::UPDATE_NUMBER_OF_PIECES(), 1);
  inInfo->Set(Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), 0);
  // Structured sources go by extent rather than by piece number, so the whole extent is asked for
  // as well when it is known.
  if (inInfo->Has(Pipeline::WHOLE_EXTENT()))
  {
    inInfo->Set(Pipeline::UPDATE_EXTENT(), inInfo->Get(Pipeline::WHOLE_EXTENT()), 6);
  }
}
}

vtkReconstruction::vtkReconstruction()
  : ContinuousUpdate(false)
{
  this->SetNumberOfInputPorts(1);
  this->SetNumberOfOutputPorts(1);
}

vtkReconstruction::~vtkReconstruction() = default;

int vtkReconstruction::FillInputPortInformation(int, vtkInformation* info)
{
  // One connection per KORVA dim has to be possible on the single port.
  info->Set(vtkAlgorithm::INPUT_IS_REPEATABLE(), 1);
  // Append adds to the list already there, so the inherited requirement is removed first.
  // Accepting vtkDataObject lets other kinds through to CollectGrids, which warns about them.
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObjectTree");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkGenericDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObject");
  return 1;
}

int vtkReconstruction::FillOutputPortInformation(int, vtkInformation* info)
{
  // An abstract type, because the concrete one depends on the space choice and the grids;
  // RequestDataObject creates it.
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkDataObject");
  return 1;
}

// Gives one entry per KORVA dim. A single composite input contributes one per non-empty leaf;
// otherwise each connection contributes one, and a composite among several stands for its first
// data set.
std::vector<vtkDataSet*> vtkReconstruction::CollectGrids(vtkInformationVector** inputVector)
{
  std::vector<vtkDataSet*> grids;
  const int connections = inputVector[0]->GetNumberOfInformationObjects();
  if (connections == 1)
  {
    if (auto* composite = vtkCompositeDataSet::GetData(inputVector[0], 0))
    {
      vtkSmartPointer<vtkCompositeDataIterator> it;
      it.TakeReference(composite->NewIterator());
      for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
      {
        auto* dataSet = vtkDataSet::SafeDownCast(it->GetCurrentDataObject());
        if (!dataSet)
        {
          vtkWarningMacro(
            "Error class not supported " << it->GetCurrentDataObject()->GetClassName());
        }
        // Null goes in as well, so that the following blocks keep their KORVA dim numbers and the
        // caller can see that one is missing.
        grids.push_back(dataSet);
      }
      return grids;
    }
  }
  for (int i = 0; i < connections; ++i)
  {
    vtkDataObject* input =
      inputVector[0]->GetInformationObject(i)->Get(vtkDataObject::DATA_OBJECT());
    vtkDataSet* dataSet = vtkDataSet::SafeDownCast(input);
    if (!dataSet)
    {
      dataSet = FirstDataSetLeaf(vtkCompositeDataSet::SafeDownCast(input));
    }
    if (!dataSet)
    {
      vtkWarningMacro("Error class not supported - " << (input ? input->GetClassName() : "(none)"));
      // That KORVA dim keeps the grid it had.
      dataSet = i < this->NumberOfKORVADims ? this->DataSetOfEachKORVADim[i] : nullptr;
    }
    grids.push_back(dataSet);
  }
  return grids;
}

void vtkReconstruction::SetGrid(int d, vtkDataSet* grid)
{
  // Pipeline outputs are reused objects: a grid changed in place has a new modification time.
  const vtkMTimeType time = grid ? grid->GetMTime() : 0;
  if (grid != this->DataSetOfEachKORVADim[d] || time != this->GridTimes[d])
  {
    // Whatever was derived from the old grid goes with it: the cell belongs to that grid, and mesh
    // and time steps were built from its points.
    this->DataSetOfEachKORVADim[d] = grid;
    this->GridTimes[d] = time;
    this->CellOfEachKORVADim[d] = nullptr;
    this->RegenerateMesh = true;
    this->TimeStepsKORVADim = -1;
  }
}

bool vtkReconstruction::PrepareDocumentInput(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  // Collected before any resize, since CollectGrids may fall back on the grids still held under
  // the old count.
  const std::vector<vtkDataSet*> grids = this->CollectGrids(inputVector);
  const int count = static_cast<int>(grids.size());
  if (count != this->NumberOfKORVADims)
  {
    // Resizing drops the grids held and the space and time choice: only for a new count.
    this->SetNumberOfKORVADims(count);
    // SetGrid reads this vector by KORVA dim, so it has to follow the new count.
    this->GridTimes.assign(static_cast<std::size_t>(count), 0);
  }
  bool complete = count > 0;
  for (int d = 0; d < count; ++d)
  {
    // Comes before DescribeCoordinates, which reads the grid back from the member.
    this->SetGrid(d, grids[d]);
    if (grids[d])
    {
      this->DescribeCoordinates(d);
    }
    // The loop goes on after a missing or empty grid, so the remaining KORVA dims are still
    // described and their names can be listed.
    complete = complete && grids[d] && grids[d]->GetNumberOfPoints() > 0;
  }
  // Compares the names and units of the whole set, so it has to wait until the loop has described
  // each grid.
  this->NoticeNewDescription();
  if (!complete)
  {
    this->AwaitKORVADims();
    return false;
  }
  if (this->KORVADimsDescribed())
  {
    // Fixed values kept from before are held to the ranges like any other.
    for (int d = 0; d < count; ++d)
    {
      this->CalculateMaxMin(static_cast<unsigned int>(d));
    }
  }
  return true;
}

void vtkReconstruction::NoticeNewDescription()
{
  // Names of each KORVA dim followed by their units, so two KORVA dims give four entries. A
  // changed number of coordinates changes the length of an entry and is noticed too.
  std::vector<std::vector<std::string>> description(this->NamesOfDimension);
  description.insert(
    description.end(), this->UnitsOfDimension.begin(), this->UnitsOfDimension.end());
  if (description == this->LastDescription)
  {
    return;
  }
  // Other KORVA dims: the published names, units and list names are built anew, and a time
  // KORVA dim that no longer has exactly one coordinate stops being time.
  this->LastDescription.swap(description);
  this->ForgetCoordinateTexts();
  // The values asked for are kept by flat index, which other KORVA dims shift: the passes
  // start again from the positions in use.
  this->RequestedPositions.clear();
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (this->NamesOfDimension[d].size() != 1)
    {
      this->ActiveKORVADimForTime[d] = 0;
    }
  }
  const auto& time = this->ActiveKORVADimForTime;
  // Worked out afresh, as the loop above may just have cleared the one KORVA dim that was time.
  this->TimeActive = std::find(time.begin(), time.end(), 1) != time.end();
  this->TimeStepsKORVADim = -1;
}

// The grid has to be non-null. Fills in the number, names, units and ranges of its coordinates,
// and may be repeated at each pass because positions already chosen are kept.
void vtkReconstruction::DescribeCoordinates(int d)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  double bounds[6];
  // The count below starts from x: 3 points along x have no height in y and give 1, a flat x-y
  // plate gives 2. A grid therefore has to extend along x, then y, then z; a single point counts
  // as one coordinate.
  grid->GetBounds(bounds);
  // A grid without points has no extent to count coordinates from.
  const int dims = grid->GetNumberOfPoints() == 0
    ? 0
    : (bounds[3] - bounds[2] < 1e-15 ? 1 : (bounds[5] - bounds[4] < 1e-15 ? 2 : 3));
  this->NumberOfDimsInEachKORVADim->SetValue(d, dims);
  // Resizing keeps the entries that remain, and with them the chosen positions. New ones start at
  // 0 until CalculateMaxMin moves them into range.
  for (auto* perDim : { &this->MinOfDimension, &this->MaxOfDimension, &this->PosOfEachDimension })
  {
    (*perDim)[d].resize(dims, 0.0);
  }
  this->NamesOfDimension[d].resize(dims);
  this->UnitsOfDimension[d].resize(dims);
  for (int k = 0; k < dims; ++k)
  {
    // These defaults hold unless a title replaces them, and name and unit are replaced
    // independently.
    const std::string letter = AxisLetters[k];
    std::string name = "dim " + std::to_string(d) + " " + letter;
    std::string unit = "unit" + letter;
    vtkAbstractArray* title = grid->GetFieldData()
      ? grid->GetFieldData()->GetAbstractArray(("AxisTitleFor" + letter).c_str())
      : nullptr;
    auto* titles = vtkStringArray::SafeDownCast(title);
    if (title && !titles)
    {
      vtkWarningMacro("AxisTitleFor" << letter << " of KORVA dim " << d
                                     << " is not a string array; it is ignored.");
    }
    if (titles)
    {
      vtkInformation* info = titles->GetInformation();
      // The key holds the bare name, while the text may be a title with the unit in it, so the
      // text serves just as a fallback. An empty string array leaves the default.
      if (info->Has(NAME()))
      {
        name = info->Get(NAME());
      }
      else if (titles->GetNumberOfValues() > 0)
      {
        name = titles->GetValue(0);
      }
      std::string coordinateUnit;
      if (GetCoordinateUnit(info, coordinateUnit))
      {
        unit = coordinateUnit;
      }
    }
    this->NamesOfDimension[d][k] = name;
    this->UnitsOfDimension[d][k] = unit;
  }
  this->CalculateMaxMin(static_cast<unsigned int>(d));
}

void vtkReconstruction::CalculateMaxMin(unsigned int d)
{
  vtkDataSet* grid =
    d < this->DataSetOfEachKORVADim.size() ? this->DataSetOfEachKORVADim[d] : nullptr;
  if (!grid)
  {
    return;
  }
  // Relies on the count that DescribeCoordinates stored. The resizes below keep the loop within
  // the vectors.
  const std::size_t dims = static_cast<std::size_t>(this->NumberOfDimsInEachKORVADim->GetValue(d));
  this->MinOfDimension[d].resize(dims, 0.0);
  this->MaxOfDimension[d].resize(dims, 0.0);
  this->PosOfEachDimension[d].resize(dims, 0.0);
  double bounds[6];
  grid->GetBounds(bounds);
  for (std::size_t k = 0; k < dims; ++k)
  {
    // VTK stores bounds as minimum and maximum pairs, so coordinate k uses entries 2k and 2k + 1.
    this->MinOfDimension[d][k] = bounds[2 * k];
    this->MaxOfDimension[d][k] = bounds[2 * k + 1];
    double& position = this->PosOfEachDimension[d][k];
    // Both ends belong to the range. For 10 to 11.5, a fresh position of 0 becomes 10, while 10.5
    // stays as it is.
    if (position < bounds[2 * k] || position > bounds[2 * k + 1])
    {
      // The lower bound replaces the value asked for as well, which the passes start from.
      position = bounds[2 * k];
      this->RequestedPositions.erase(
        this->FlatCoordinateIndex(static_cast<int>(d), static_cast<int>(k)));
    }
  }
}

void vtkReconstruction::UpdateInputs()
{
  // The output type follows the inputs' data, which a fresh upstream (a loaded state, a
  // filter created together with its choices) has not produced yet at this pass.
  for (int c = 0; c < this->GetNumberOfInputConnections(0); ++c)
  {
    vtkAlgorithmOutput* connection = this->GetInputConnection(0, c);
    vtkAlgorithm* producer = connection ? connection->GetProducer() : nullptr;
    auto* executive =
      producer ? vtkStreamingDemandDrivenPipeline::SafeDownCast(producer->GetExecutive()) : nullptr;
    if (!executive)
    {
      continue;
    }
    const int port = connection->GetIndex();
    // Has to run first, because it publishes the whole extent that RequestWholeInput copies. An
    // input that fails is passed over here, and RequestData reports what is then missing.
    if (!executive->UpdateInformation())
    {
      continue;
    }
    // The request has to be in place before Update, or the input could produce the piece of an
    // earlier request.
    RequestWholeInput(executive->GetOutputInformation(port));
    executive->Update(port);
  }
}

int vtkReconstruction::RequestUpdateExtent(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  // Without this pass the piece asked for downstream would be handed on to the inputs, and each
  // process would see a part of each grid.
  for (int c = 0; c < inputVector[0]->GetNumberOfInformationObjects(); ++c)
  {
    RequestWholeInput(inputVector[0]->GetInformationObject(c));
  }
  return 1;
}

int vtkReconstruction::RequestDataObject(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // Runs before the inputs are read: the output type depends on their actual data, and this pass
  // comes ahead of the one that would normally update them.
  this->UpdateInputs();
  // The result is ignored on purpose: incomplete inputs are no error yet, and RequestData reports
  // them when data is wanted.
  this->PrepareDocumentInput(nullptr, inputVector, nullptr);
  const int type = this->ReadOutputType();
  if (!this->EnsureOutputObject(outInfo, type))
  {
    vtkErrorMacro("The space KORVA dims give no output type (" << type << ").");
    return 0;
  }
  return 1;
}

bool vtkReconstruction::ComputeTimeSteps(int t, std::vector<double>& times)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[t];
  if (!grid)
  {
    return true; // nothing to take time values from
  }
  // Any answer but Steps means that the grid's points do not form a series of time values, and
  // RequestInformation then fails.
  if (korva::TimeValuesOfGrid(grid, times) != korva::TimeGrid::Steps)
  {
    vtkErrorMacro("ERROR  not coded yet sorry\nThis Grid cant be used for time, sorry.");
    return false;
  }
  return true;
}

int vtkReconstruction::RequestInformation(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  this->PrepareDocumentInput(nullptr, inputVector, nullptr);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // Every process holds the whole grids and builds its own piece of the product.
  outInfo->Set(CAN_HANDLE_PIECE_REQUEST(), 1);
  if (!this->PublishTimeSteps(outInfo))
  {
    return 0;
  }

  int wholeExtent[6] = { 0, 0, 0, 0, 0, 0 };
  // The next free axis of the output. Space rows of 3 and 4 points fill x with 0 to 2 and y with 0
  // to 3 and leave z at 0 to 0.
  int pair = 0;
  for (int d = 0; d < this->NumberOfKORVADims && pair < 3; ++d)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
    if (!this->ActiveKORVADimsForSpace[d] || !grid)
    {
      continue;
    }
    auto* curvilinear = vtkStructuredGrid::SafeDownCast(grid);
    if (curvilinear && this->OutputType == VTK_STRUCTURED_GRID)
    {
      // Handed out as it is: the output's extent is the grid's own.
      curvilinear->GetExtent(wholeExtent);
      break;
    }
    // Stays at zero for a grid without an extent of its own, whose coordinates still take up axes
    // below.
    int extent[6] = { 0, 0, 0, 0, 0, 0 };
    if (auto* image = vtkImageData::SafeDownCast(grid))
    {
      image->GetExtent(extent);
    }
    else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
    {
      rectilinear->GetExtent(extent);
    }
    else if ((this->OutputType == VTK_UNIFORM_GRID || this->OutputType == VTK_RECTILINEAR_GRID) &&
      this->SpacingOfLine(grid) != static_cast<int>(korva::LineSpacing::None))
    {
      // A line handed out as a row of a structured output (see FastestOutputType).
      extent[1] = static_cast<int>(grid->GetNumberOfPoints()) - 1;
    }
    // A KORVA dim takes as many axes as it has coordinates, so a plate followed by a row puts the
    // row on z. Coordinates past the third axis are left out.
    for (int j = 0; j < this->NumberOfDimsInEachKORVADim->GetValue(d) && pair < 3; ++j, ++pair)
    {
      wholeExtent[2 * pair] = extent[2 * j];
      wholeExtent[2 * pair + 1] = extent[2 * j + 1];
    }
  }
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent, 6);
  return 1;
}

void vtkReconstruction::CountModes()
{
  // Shared by points and cells, so that a single warning covers both.
  std::vector<std::string> ignored;
  this->CountModesOf(true, ignored);
  this->CountModesOf(false, ignored);
  this->ReportIgnoredModeArrays(ignored);
}

void vtkReconstruction::CountModesOf(bool points, std::vector<std::string>& ignored)
{
  auto& fields = points ? this->PointFields : this->CellFields;
  auto& modes = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
  // Cleared first, so that fields of earlier inputs do not linger.
  fields.clear();
  modes.clear();
  ModeArrayNames names;
  // Each grid is used without a null check, so this may run only after PrepareDocumentInput has
  // returned true.
  for (vtkDataSet* grid : this->DataSetOfEachKORVADim)
  {
    names.AddKORVADim(
      points ? static_cast<vtkDataSetAttributes*>(grid->GetPointData()) : grid->GetCellData());
  }
  const auto fieldModes = names.Modes(this->ExpandFields);
  this->SetFieldModes(points, fieldModes);
  for (const auto& field : fieldModes)
  {
    // Looked up after SetFieldModes, which sets the counts. A field without one gets 0, so its
    // arrays are reported as ignored.
    const auto count = modes.find(field.first);
    for (const std::string& name :
      names.Unused(field.first, count == modes.end() ? 0 : count->second))
    {
      ignored.push_back(std::string(points ? "point" : "cell") + " array " + name);
    }
  }
}

void vtkReconstruction::ReportIgnoredModeArrays(const std::vector<std::string>& ignored)
{
  std::string report;
  // Keeps the warning readable: of 13 arrays, 10 are named, followed by "and 3 more".
  const std::size_t shown = std::min<std::size_t>(ignored.size(), 10);
  for (std::size_t i = 0; i < shown; ++i)
  {
    report += (i ? ", " : "") + ignored[i];
  }
  if (ignored.size() > shown)
  {
    report += " and " + std::to_string(ignored.size() - shown) + " more";
  }
  if (!report.empty() && report != this->LastIgnoredReport)
  {
    vtkWarningMacro("Not a mode of any field, so ignored: "
      << report
      << ". The modes of a field U are U_0, U_1, ... (U_00 to U_09 also do for the first ten), "
         "one array per mode and KORVA dim.");
  }
  // Stored even when empty, so that a problem that goes away and comes back is reported again.
  this->LastIgnoredReport = report;
}

int vtkReconstruction::RequestData(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject* output = outInfo->Get(vtkDataObject::DATA_OBJECT());
  if (!this->PrepareDocumentInput(request, inputVector, outputVector))
  {
    this->ReportMissingInput();
    this->RestoreLastGoodOutput(output);
    return 0;
  }
  // Needs complete grids, hence after the check above, and has to precede the generation that
  // works with the modes.
  this->CountModes();
  this->UpdateInternalData();
  // Without a time in the request the value of the previous pass stays in use.
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP()))
  {
    this->TimeValue = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP());
  }
  this->ResetModeArrayCaches();
  // Comes before GenerateOutput, so that just this process's piece of the product is built.
  this->SetPieceOfRequest(outInfo);
  vtkDataObject* result = this->GenerateOutput(request, inputVector, outputVector);
  if (!result)
  {
    this->RestoreLastGoodOutput(output);
    return 0;
  }
  this->HandOutPiece(result, output);
  // GenerateOutput returned a reference owned here, so it is released once the output has been
  // filled.
  result->Delete();
  // Reached on success alone, so a refused product never replaces the output that
  // RestoreLastGoodOutput falls back on.
  this->KeepAsLastGoodOutput(output);
  return 1;
}

void vtkReconstruction::ReportMissingInput()
{
  if (this->NumberOfKORVADims == 0)
  {
    vtkErrorMacro("Invalid or missing input: the input holds no KORVA dim. The filter takes one "
                  "data set per KORVA dim; from a KORVA reader, turn Do Reconstruction off and "
                  "tick the KORVA dims to hand over in the reader's Visualization Space.");
    return;
  }
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
    // Applies the same test as PrepareDocumentInput, and stops at the first KORVA dim that fails
    // it to give one error per pass.
    if (!grid || grid->GetNumberOfPoints() == 0)
    {
      vtkErrorMacro("Invalid or missing input: KORVA dim "
        << d << (grid ? " is a data set without points" : " is not a data set")
        << ". Every input (or every block of a single multiblock input) must be the grid of one "
           "KORVA dim, such as a block of a KORVA reader with Do Reconstruction off.");
      return;
    }
  }
}

// Returns a reference that the caller has to delete, or null on failure. The arguments go unused,
// because the product comes from the state RequestData has already set up.
vtkDataObject* vtkReconstruction::GenerateOutput(
  vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  // Every way of failing reports its own cause, once.
  return this->GenerateSpace();
}

void vtkReconstruction::SetVisualizationTimeStatus(const char* name, int status)
{
  this->ApplyTimeStatus(
    name, status, "this Grid dimensionality is different from 1, Cant be used for Time ");
}

// The index runs over the coordinates of the KORVA dims in order: with s and then a plate of x and
// y, index 2 is y. The filter is marked modified only when SetFlatPosition returns true, which
// spares needless passes.
void vtkReconstruction::SetKORVADimsPosDataInfo(int index, double value)
{
  if (this->SetFlatPosition(this->PosDataInfo, index, value))
  {
    this->Modified();
  }
}

void vtkReconstruction::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ContinuousUpdate: " << (this->ContinuousUpdate ? "On" : "Off") << "\n";
}
