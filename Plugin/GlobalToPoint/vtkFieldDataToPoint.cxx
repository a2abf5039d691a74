/*
 * Builds a small point set from field data in two stages. RequestData first runs MakePoint on the
 * local piece: it finds the coordinate arrays, builds the points and their cell, attaches the
 * remaining field data and then probes the input there. KeepOnFirstProcess follows and, with
 * several processes, settles by a reduction whose result process 0 keeps. The flag probed links
 * the two stages. The second stage is collective, so each process has to reach it even when
 * MakePoint failed on its own piece.
 */
#include "vtkFieldDataToPoint.h"

#include "korvaguard.h"
#include "vtkCellArray.h"
#include "vtkCellType.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMultiProcessController.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkProbeFilter.h"
#include "vtkUnstructuredGrid.h"

vtkStandardNewMacro(vtkFieldDataToPoint);

vtkTypeBool vtkFieldDataToPoint::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

namespace
{
const char* const AxisNames[3] = { "X", "Y", "Z" };

// Compares addresses, not names. A null array matches nothing, so an unused Z entry does no harm.
bool IsCoordinate(vtkAbstractArray* array, vtkDataArray* arrays[3])
{
  return array && (array == arrays[0] || array == arrays[1] || array == arrays[2]);
}
}

// The index setters clamp to 0 or more, so -1 marks an index whose setter has not been called yet.
vtkFieldDataToPoint::vtkFieldDataToPoint()
  : XColumn(nullptr)
  , YColumn(nullptr)
  , ZColumn(nullptr)
  , XColumnIndex(-1)
  , YColumnIndex(-1)
  , ZColumnIndex(-1)
  , XComponent(0)
  , YComponent(0)
  , ZComponent(0)
  , Create2DPoints(false)
  , PreserveCoordinateAsDataArrays(false)
  , ExtractFields(true)
{
}

vtkFieldDataToPoint::~vtkFieldDataToPoint()
{
  // Setting null frees the strings that the setters allocated.
  this->SetXColumn(nullptr);
  this->SetYColumn(nullptr);
  this->SetZColumn(nullptr);
}

int vtkFieldDataToPoint::FillInputPortInformation(int port, vtkInformation* info)
{
  if (port != 0)
  {
    return 0;
  }
  // The superclass accepts point sets alone. Image data and rectilinear grids are not point sets,
  // so they are listed beside it.
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkPointSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkRectilinearGrid");
  return 1;
}

int vtkFieldDataToPoint::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkUnstructuredGrid");
  return 1;
}

int vtkFieldDataToPoint::RequestDataObject(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // An existing unstructured grid is reused across passes; otherwise one is created, whatever the
  // input's type is.
  if (!vtkUnstructuredGrid::GetData(outInfo))
  {
    vtkNew<vtkUnstructuredGrid> output;
    outInfo->Set(vtkDataObject::DATA_OBJECT(), output);
  }
  return 1;
}

void vtkFieldDataToPoint::FindCoordinateArrays(vtkFieldData* fieldData, vtkDataArray* arrays[3])
{
  const char* names[3] = { this->XColumn, this->YColumn, this->ZColumn };
  const int indices[3] = { this->XColumnIndex, this->YColumnIndex, this->ZColumnIndex };
  // Names win once both X and Y are set, and the indices are then ignored for Z too: with names
  // for X and Y, no Z name and a Z index of 2, the Z array stays null.
  const bool byName = this->XColumn && this->YColumn;
  const bool byIndex = !byName && this->XColumnIndex >= 0;
  for (int a = 0; a < 3; ++a)
  {
    // GetArray gives null for non-numeric arrays, unset names and bad indices.
    arrays[a] = nullptr;
    if (byName && names[a])
    {
      arrays[a] = fieldData->GetArray(names[a]);
    }
    else if (byIndex && indices[a] >= 0)
    {
      arrays[a] = fieldData->GetArray(indices[a]);
    }
  }
}

bool vtkFieldDataToPoint::BuildPoints(vtkDataArray* arrays[3], vtkUnstructuredGrid* output)
{
  vtkNew<vtkPoints> points;
  const int components[3] = { this->XComponent, this->YComponent, this->ZComponent };
  // Needs non-null arrays, which MakePoint checks. An array with the one tuple (4, 5, 6) chosen
  // three times gives the point (4, 5, 6) here with components 0, 1, 2; with the default
  // components 0, 0, 0 it takes the other branch and gives (4, 4, 4).
  if (!this->Create2DPoints && arrays[0] == arrays[1] && arrays[1] == arrays[2] &&
    arrays[0]->GetNumberOfComponents() == 3 && components[0] == 0 && components[1] == 1 &&
    components[2] == 2)
  {
    // One array of points: every tuple is a point.
    points->SetData(arrays[0]);
  }
  else
  {
    double x[3] = { 0.0, 0.0, 0.0 };
    // For 2-D points arrays[2] is null, so the loop must stop after Y; z keeps its initial 0.
    for (int a = 0; a < (this->Create2DPoints ? 2 : 3); ++a)
    {
      if (arrays[a]->GetNumberOfTuples() < 1 || components[a] >= arrays[a]->GetNumberOfComponents())
      {
        vtkErrorMacro(<< "The " << AxisNames[a] << " array "
                      << (arrays[a]->GetName() ? arrays[a]->GetName() : "") << " has no component "
                      << components[a] << " in its first tuple");
        return false;
      }
      x[a] = arrays[a]->GetComponent(0, components[a]);
    }
    // vtkPoints store floats by default, which would round the values read as doubles.
    points->SetDataTypeToDouble();
    points->InsertNextPoint(x);
  }

  const vtkIdType count = points->GetNumberOfPoints();
  vtkNew<vtkIdList> ids;
  ids->SetNumberOfIds(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    ids->SetId(i, i);
  }
  output->SetPoints(points);
  output->Allocate(1);
  // A vertex holds one point; several points form a poly-vertex.
  output->InsertNextCell(count == 1 ? VTK_VERTEX : VTK_POLY_VERTEX, ids);
  return true;
}

void vtkFieldDataToPoint::CopyFieldData(
  vtkFieldData* fieldData, vtkDataArray* arrays[3], vtkUnstructuredGrid* output)
{
  vtkPointData* pointData = output->GetPointData();
  for (int i = 0; i < fieldData->GetNumberOfArrays(); ++i)
  {
    vtkAbstractArray* array = fieldData->GetAbstractArray(i);
    if (!array || (!this->PreserveCoordinateAsDataArrays && IsCoordinate(array, arrays)))
    {
      continue;
    }
    // Fewer values than points would be read past their end downstream.
    if (array->GetNumberOfTuples() < output->GetNumberOfPoints())
    {
      continue;
    }
    // The array is shared, not copied. AddArray replaces an array of the same name, so a field
    // that ProbeInput adds afterwards wins over a field-data array with that name.
    pointData->AddArray(array);
  }
}

bool vtkFieldDataToPoint::ProbeInput(vtkDataSet* input, vtkUnstructuredGrid* output)
{
  // No cell can hold the point, and the probe's cell search fails on a set without cells.
  if (input->GetNumberOfCells() == 0)
  {
    return false;
  }
  // The probe gets the bare points instead of output itself, so the field data attached earlier
  // does not come back through its result.
  vtkNew<vtkUnstructuredGrid> locations;
  locations->SetPoints(output->GetPoints());
  vtkNew<vtkProbeFilter> probe;
  probe->SetInputData(locations);
  probe->SetSourceData(input);
  probe->Update();
  vtkPointData* probed = probe->GetOutput()->GetPointData();
  vtkDataArray* mask = probed->GetArray(probe->GetValidPointMaskArrayName());
  // A mask value of 0 means that no cell of the input holds the point; the probed arrays then
  // carry filler values, which must not pass for data.
  if (!mask || mask->GetNumberOfTuples() < 1 || mask->GetComponent(0, 0) == 0)
  {
    return false;
  }
  for (int i = 0; i < probed->GetNumberOfArrays(); ++i)
  {
    vtkAbstractArray* array = probed->GetAbstractArray(i);
    if (array && array != mask)
    {
      output->GetPointData()->AddArray(array);
    }
  }
  return true;
}

int vtkFieldDataToPoint::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
  vtkUnstructuredGrid* output = vtkUnstructuredGrid::GetData(outputVector, 0);
  if (!output)
  {
    vtkErrorMacro("Output is empty");
    return 0;
  }
  bool probed = false;
  const int status = this->MakePoint(input, output, probed);
  // Every process takes part, whatever its piece gave.
  this->KeepOnFirstProcess(output, probed);
  return status;
}

void vtkFieldDataToPoint::KeepOnFirstProcess(vtkUnstructuredGrid* output, bool probed)
{
  auto* controller = vtkMultiProcessController::GetGlobalController();
  if (!controller || controller->GetNumberOfProcesses() < 2)
  {
    return;
  }
  const int rank = controller->GetLocalProcessId();
  const int processes = controller->GetNumberOfProcesses();
  // The first process whose piece held the point gives the fields; a point on the border of
  // two pieces is probed in both.
  const int candidate = probed ? rank : processes;
  // With 4 processes and the point found on 2 and 3, the candidates are 4, 4, 2, 3 and holder
  // becomes 2, which sends its output to 0. If no process found it, holder is 4, nothing is sent
  // and process 0 keeps its own output without probed fields.
  int holder = processes;
  controller->AllReduce(&candidate, &holder, 1, vtkCommunicator::MIN_OP);
  constexpr int tag = 8207;
  if (holder < processes && holder != 0)
  {
    if (rank == holder)
    {
      controller->Send(output, 0, tag);
    }
    else if (rank == 0)
    {
      vtkNew<vtkUnstructuredGrid> received;
      controller->Receive(received, holder, tag);
      output->ShallowCopy(received);
    }
  }
  if (rank != 0)
  {
    // Must come after the send, as the holder's own output is emptied here too.
    output->Initialize();
  }
}

int vtkFieldDataToPoint::MakePoint(vtkDataSet* input, vtkUnstructuredGrid* output, bool& probed)
{
  vtkFieldData* fieldData = input ? input->GetFieldData() : nullptr;
  if (!fieldData || fieldData->GetNumberOfArrays() == 0)
  {
    // An input without field data is a success with nothing added to the output, not an error.
    return 1;
  }

  vtkDataArray* arrays[3];
  this->FindCoordinateArrays(fieldData, arrays);
  if (this->Create2DPoints)
  {
    // An ignored Z column is an ordinary field-data array.
    arrays[2] = nullptr;
  }
  if (!arrays[0] || !arrays[1] || (!this->Create2DPoints && !arrays[2]))
  {
    vtkErrorMacro(<< "Failed to locate  the columns to use for the point coordinates");
    return 0;
  }
  if (!this->BuildPoints(arrays, output))
  {
    output->Initialize();
    return 0;
  }
  this->CopyFieldData(fieldData, arrays, output);
  // With ExtractFields off, probed is false on each process, so process 0 keeps the point it built
  // itself.
  probed = this->ExtractFields && this->ProbeInput(input, output);
  return 1;
}

void vtkFieldDataToPoint::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  const char* names[3] = { this->XColumn, this->YColumn, this->ZColumn };
  const int components[3] = { this->XComponent, this->YComponent, this->ZComponent };
  const int indices[3] = { this->XColumnIndex, this->YColumnIndex, this->ZColumnIndex };
  for (int a = 0; a < 3; ++a)
  {
    os << indent << AxisNames[a] << "Column: " << (names[a] ? names[a] : "(none)") << "\n";
    os << indent << AxisNames[a] << "Component: " << components[a] << "\n";
    os << indent << AxisNames[a] << "ColumnIndex: " << indices[a] << "\n";
  }
  os << indent << "Create2DPoints: " << (this->Create2DPoints ? "true" : "false") << "\n";
  os << indent << "PreserveCoordinateAsDataArrays: "
     << (this->PreserveCoordinateAsDataArrays ? "true" : "false") << "\n";
}
