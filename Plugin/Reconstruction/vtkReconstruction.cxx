#include "vtkReconstruction.h"

#include "vtkCell.h"
#include "vtkCellData.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataObjectTypes.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkObjectFactory.h"
#include "vtkPVInformationKeys.h"
#include "vtkPointData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkStructuredGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

vtkStandardNewMacro(vtkReconstruction);

namespace
{
const char* const AxisLetters[3] = { "X", "Y", "Z" };

/// The first leaf of a composite data set that is a data set, or null.
vtkDataSet* FirstDataSetLeaf(vtkCompositeDataSet* composite)
{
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

bool IsLaterPiece(vtkInformation* outInfo)
{
  return outInfo && outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()) &&
    outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()) > 0;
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
  info->Set(vtkAlgorithm::INPUT_IS_REPEATABLE(), 1);
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObjectTree");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkGenericDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObject");
  return 1;
}

int vtkReconstruction::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkDataObject");
  return 1;
}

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
          std::cout << "Error class not supported " << std::endl;
        }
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
      std::cout << "Error class not supported - " << std::endl;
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
  const std::vector<vtkDataSet*> grids = this->CollectGrids(inputVector);
  const int count = static_cast<int>(grids.size());
  if (count != this->NumberOfKORVADims)
  {
    // Resizing drops the grids held and the space and time choice: only for a new count.
    this->SetNumberOfKORVADims(count);
    this->GridTimes.assign(static_cast<std::size_t>(count), 0);
  }
  bool complete = count > 0;
  for (int d = 0; d < count; ++d)
  {
    this->SetGrid(d, grids[d]);
    if (grids[d])
    {
      this->DescribeCoordinates(d);
    }
    complete = complete && grids[d] != nullptr;
  }
  return complete;
}

void vtkReconstruction::DescribeCoordinates(int d)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  double bounds[6];
  grid->GetBounds(bounds);
  const int dims = bounds[3] - bounds[2] < 1e-15 ? 1 : (bounds[5] - bounds[4] < 1e-15 ? 2 : 3);
  this->NumberOfDimsInEachKORVADim->SetValue(d, dims);
  for (auto* perDim : { &this->MinOfDimension, &this->MaxOfDimension, &this->PosOfEachDimension })
  {
    (*perDim)[d].resize(dims, 0.0);
  }
  this->NamesOfDimension[d].resize(dims);
  this->UnitsOfDimension[d].resize(dims);
  for (int k = 0; k < dims; ++k)
  {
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
      if (info->Has(NAME()))
      {
        name = info->Get(NAME());
      }
      else if (titles->GetNumberOfValues() > 0)
      {
        name = titles->GetValue(0);
      }
      if (info->Has(UNIT()))
      {
        unit = info->Get(UNIT());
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
  const std::size_t dims = static_cast<std::size_t>(this->NumberOfDimsInEachKORVADim->GetValue(d));
  this->MinOfDimension[d].resize(dims, 0.0);
  this->MaxOfDimension[d].resize(dims, 0.0);
  this->PosOfEachDimension[d].resize(dims, 0.0);
  double bounds[6];
  grid->GetBounds(bounds);
  for (std::size_t k = 0; k < dims; ++k)
  {
    this->MinOfDimension[d][k] = bounds[2 * k];
    this->MaxOfDimension[d][k] = bounds[2 * k + 1];
    double& position = this->PosOfEachDimension[d][k];
    if (position < bounds[2 * k] || position > bounds[2 * k + 1])
    {
      position = bounds[2 * k];
    }
  }
}

int vtkReconstruction::RequestDataObject(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  this->PrepareDocumentInput(nullptr, inputVector, nullptr);
  const int type = this->ReadOutputType();
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject* current = outInfo->Get(vtkDataObject::DATA_OBJECT());
  if (vtkDataSet::SafeDownCast(current) && current->GetDataObjectType() == type)
  {
    return 1;
  }
  vtkDataObject* created = vtkDataObjectTypes::NewDataObject(type);
  if (!created)
  {
    vtkErrorMacro("The space KORVA dims give no output type (" << type << ").");
    return 0;
  }
  outInfo->Set(vtkDataObject::DATA_EXTENT_TYPE(), created->GetExtentType());
  outInfo->Set(vtkDataObject::DATA_OBJECT(), created);
  created->Delete();
  return 1;
}

bool vtkReconstruction::ComputeTimeSteps(int t, std::vector<double>& times)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[t];
  const vtkIdType cells = grid ? grid->GetNumberOfCells() : 0;
  if (cells == 0)
  {
    return true; // nothing to take time values from
  }
  const int type = grid->GetCellType(0);
  if (type != VTK_VERTEX && type != VTK_POLY_VERTEX && type != VTK_LINE && type != VTK_POLY_LINE)
  {
    std::cout << "ERROR  not coded yet sorry" << std::endl;
    std::cout << "This Grid  cant be used for time, sorry." << std::endl;
    vtkErrorMacro("This Grid cant be used for time, sorry.");
    return false;
  }
  vtkNew<vtkIdList> points;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    grid->GetCellPoints(c, points);
    double x[3];
    if (type == VTK_POLY_LINE)
    {
      for (vtkIdType p = 0; p < std::min<vtkIdType>(2, points->GetNumberOfIds()); ++p)
      {
        grid->GetPoint(points->GetId(p), x);
        unsigned count = static_cast<unsigned>(times.size());
        times.resize(times.size() + 1);
        addtime(times, x[0], count);
        times.resize(count);
      }
    }
    else if (points->GetNumberOfIds() > 0)
    {
      grid->GetPoint(points->GetId(0), x);
      times.push_back(x[0]);
    }
  }
  std::sort(times.begin(), times.end());
  return true;
}

int vtkReconstruction::RequestInformation(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  this->PrepareDocumentInput(nullptr, inputVector, nullptr);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  if (this->TimeActive)
  {
    const auto& flags = this->ActiveKORVADimForTime;
    const int t = static_cast<int>(std::find(flags.begin(), flags.end(), 1) - flags.begin());
    if (t < this->NumberOfKORVADims && !this->NamesOfDimension[t].empty())
    {
      const std::string label = this->NamesOfDimension[t][0] + " " + this->UnitsOfDimension[t][0];
      outInfo->Set(vtkPVInformationKeys::TIME_LABEL_ANNOTATION(), label.c_str());
      if (t != this->TimeStepsKORVADim)
      {
        std::vector<double> times;
        if (!this->ComputeTimeSteps(t, times))
        {
          return 0;
        }
        this->TimeSteps = times;
        this->TimeStepsKORVADim = t;
      }
      if (!this->TimeSteps.empty())
      {
        outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_STEPS(), this->TimeSteps.data(),
          static_cast<int>(this->TimeSteps.size()));
        const double range[2] = { this->TimeSteps.front(), this->TimeSteps.back() };
        outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_RANGE(), range, 2);
      }
    }
  }
  else
  {
    outInfo->Remove(vtkPVInformationKeys::TIME_LABEL_ANNOTATION());
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
  }

  int wholeExtent[6] = { 0, 0, 0, 0, 0, 0 };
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
    int extent[6] = { 0, 0, 0, 0, 0, 0 };
    if (auto* image = vtkImageData::SafeDownCast(grid))
    {
      image->GetExtent(extent);
    }
    else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
    {
      rectilinear->GetExtent(extent);
    }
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
  this->NumberOfModesOfPointData.clear();
  this->NumberOfModesOfCellData.clear();
  for (int pass = 0; pass < 2; ++pass)
  {
    const bool points = pass == 0;
    auto& fields = points ? this->PointFields : this->CellFields;
    auto& modes = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
    const auto attributes = [points](vtkDataSet* grid) -> vtkDataSetAttributes* {
      return points ? static_cast<vtkDataSetAttributes*>(grid->GetPointData())
                    : grid->GetCellData();
    };
    for (int u = 0; u < this->NumberOfKORVADims; ++u)
    {
      vtkDataSetAttributes* own = attributes(this->DataSetOfEachKORVADim[u]);
      for (int a = 0; a < own->GetNumberOfArrays(); ++a)
      {
        const char* arrayName = own->GetArrayName(a);
        const std::string name = arrayName ? arrayName : "";
        const std::size_t underscore = name.rfind('_');
        if (underscore == std::string::npos)
        {
          continue;
        }
        bool everywhere = true;
        for (int other = 0; other < this->NumberOfKORVADims && everywhere; ++other)
        {
          everywhere = other == u ||
            attributes(this->DataSetOfEachKORVADim[other])->GetAbstractArray(name.c_str());
        }
        if (!everywhere && !this->ExpandFields)
        {
          continue;
        }
        const std::string field = name.substr(0, underscore);
        const unsigned int mode = static_cast<unsigned int>(std::max(
                                    0L, std::strtol(name.c_str() + underscore + 1, nullptr, 10))) +
          1;
        fields[field] = nullptr;
        modes[field] = std::max(modes[field], mode);
      }
    }
  }
}

int vtkReconstruction::RequestData(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  const bool complete = this->PrepareDocumentInput(request, inputVector, outputVector);
  if (!complete && this->NumberOfKORVADims == 0 && IsLaterPiece(outInfo))
  {
    return 1; // another process of a parallel run holds the data
  }
  if (!complete)
  {
    vtkErrorMacro("Invalid or missing input");
    return 0;
  }
  this->CountModes();
  this->UpdateInternalData();
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP()))
  {
    this->TimeValue = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP());
  }
  this->ResetModeArrayCaches();
  vtkDataObject* result = this->GenerateOutput(request, inputVector, outputVector);
  if (!result)
  {
    return 0;
  }
  vtkDataObject* output = outInfo->Get(vtkDataObject::DATA_OBJECT());
  if (output)
  {
    output->ShallowCopy(result);
  }
  result->Delete();
  return 1;
}

vtkDataObject* vtkReconstruction::GenerateOutput(
  vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  vtkDataObject* result = this->GenerateSpace();
  if (!result)
  {
    vtkErrorMacro("Failed to generate data.");
  }
  return result;
}

void vtkReconstruction::SetVisualizationTimeStatus(const char* name, int status)
{
  this->ApplyTimeStatus(
    name, status, "this Grid dimensionality is different from 1, Cant be used for Time ");
}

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
