/*
 * Replaces the enabled point and cell arrays of a data set with copies that carry the mode suffix,
 * and shares the rest with the input. The information pass collects array names into two
 * selections, one for points and one for cells; the status setters edit these, and an observer on
 * both marks the filter modified so that the pipeline runs it again. RequestDataObject has to
 * supply an output of a fitting type before RequestData fills it by shallow copy and swaps arrays
 * in that copy.
 */
#include "vtkAddZeros.h"

#include "korvaguard.h"
#include "modenames.h"
#include "vtkAbstractArray.h"
#include "vtkCallbackCommand.h"
#include "vtkCellData.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataArraySelection.h"
#include "vtkDataSet.h"
#include "vtkDataSetAttributes.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"

#include <cstring>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkAddZeros);

vtkTypeBool vtkAddZeros::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

namespace
{
// VTK and ParaView find their own arrays (vtkGhostType, vtkValidPointMask, vtkOriginalPointIds,
// ...) by name: renamed, ghost cells would count twice and masks would be lost.
bool IsReservedArrayName(const char* name)
{
  // The test is on the first three characters and respects case: "vtkGhostType" is reserved,
  // "VTKdata" is not.
  return std::strncmp(name, "vtk", 3) == 0;
}

// Only adds names. One that has gone from the input stays listed with its state, so a user's
// choice survives if the array comes back.
void AddNames(vtkDataSetAttributes* attributes, vtkDataArraySelection* selection)
{
  for (int i = 0; i < attributes->GetNumberOfArrays(); ++i)
  {
    const char* name = attributes->GetArrayName(i);
    // New names come enabled; names already listed keep their state.
    if (name && !IsReservedArrayName(name) && !selection->ArrayExists(name))
    {
      selection->AddArray(name, true);
    }
  }
}

}

vtkAddZeros::vtkAddZeros()
  : PointArraySelection(vtkSmartPointer<vtkDataArraySelection>::New())
  , CellArraySelection(vtkSmartPointer<vtkDataArraySelection>::New())
  , SelectionObserver(vtkSmartPointer<vtkCallbackCommand>::New())
{
  this->SelectionObserver->SetCallback(&vtkAddZeros::SelectionModified);
  // The callback gets a bare pointer that holds no reference, so the destructor has to detach the
  // observer from both selections.
  this->SelectionObserver->SetClientData(this);
  this->PointArraySelection->AddObserver(vtkCommand::ModifiedEvent, this->SelectionObserver);
  this->CellArraySelection->AddObserver(vtkCommand::ModifiedEvent, this->SelectionObserver);
}

vtkAddZeros::~vtkAddZeros()
{
  this->PointArraySelection->RemoveObserver(this->SelectionObserver);
  this->CellArraySelection->RemoveObserver(this->SelectionObserver);
}

// Static because the callback command takes a plain function pointer; the filter comes back
// through the client data. The caller is ignored, since a change in either selection has the same
// effect.
void vtkAddZeros::SelectionModified(vtkObject*, unsigned long, void* clientData, void*)
{
  static_cast<vtkAddZeros*>(clientData)->Modified();
}

// Counts the names in the selection, not the arrays of the current input; the indices of
// GetPointArrayName run over the same list.
int vtkAddZeros::GetNumberOfPointArrays()
{
  return this->PointArraySelection->GetNumberOfArrays();
}

const char* vtkAddZeros::GetPointArrayName(int index)
{
  return this->PointArraySelection->GetArrayName(index);
}

// A name the selection does not know counts as disabled and gives 0.
int vtkAddZeros::GetPointArrayStatus(const char* name)
{
  return this->PointArraySelection->ArrayIsEnabled(name);
}

// A status may be set before the input has been listed: AddNames skips names that are already
// there, so the information pass does not enable the array again.
void vtkAddZeros::SetPointArrayStatus(const char* name, int status)
{
  this->PointArraySelection->SetArraySetting(name, status != 0);
}

int vtkAddZeros::GetNumberOfCellArrays()
{
  return this->CellArraySelection->GetNumberOfArrays();
}

const char* vtkAddZeros::GetCellArrayName(int index)
{
  return this->CellArraySelection->GetArrayName(index);
}

int vtkAddZeros::GetCellArrayStatus(const char* name)
{
  return this->CellArraySelection->ArrayIsEnabled(name);
}

void vtkAddZeros::SetCellArrayStatus(const char* name, int status)
{
  this->CellArraySelection->SetArraySetting(name, status != 0);
}

int vtkAddZeros::FillInputPortInformation(int port, vtkInformation* info)
{
  if (port != 0)
  {
    return 0;
  }
  // The key holds a list and Append adds to it, so it is emptied first. An input needs to match
  // just one entry. No composite type is listed, which lets the composite pipeline run the filter
  // once per leaf.
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkGenericDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkGraph");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkTable");
  info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
  return 1;
}

int vtkAddZeros::RequestDataObject(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  vtkDataObject* input = inInfo ? vtkDataObject::GetData(inInfo) : nullptr;
  if (!input)
  {
    return 0;
  }
  for (int port = 0; port < this->GetNumberOfOutputPorts(); ++port)
  {
    vtkInformation* outInfo = outputVector->GetInformationObject(port);
    vtkDataObject* output = vtkDataObject::GetData(outInfo);
    // An output that already is of the input's class, or of one derived from it, is kept; a new
    // one is made only when the type no longer fits, for example when the input goes from
    // vtkPolyData to vtkUnstructuredGrid.
    if (!output || !output->IsA(input->GetClassName()))
    {
      vtkSmartPointer<vtkDataObject> created;
      // NewInstance hands over a reference; TakeReference adopts it without adding another, so the
      // object does not leak once the information holds its own.
      created.TakeReference(input->NewInstance());
      outInfo->Set(vtkDataObject::DATA_OBJECT(), created);
    }
  }
  return 1;
}

void vtkAddZeros::ListArrays(vtkDataSet* dataSet)
{
  AddNames(dataSet->GetCellData(), this->CellArraySelection);
  AddNames(dataSet->GetPointData(), this->PointArraySelection);
}

int vtkAddZeros::RequestInformation(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  if (!inInfo)
  {
    return 0;
  }
  vtkDataObject* input = vtkDataObject::GetData(inInfo);
  if (auto* dataSet = vtkDataSet::SafeDownCast(input))
  {
    this->ListArrays(dataSet);
    return 1;
  }
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(input))
  {
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(composite->NewIterator());
    // The leaves share one list per selection: a leaf with T and another with T and P offer T and
    // P, each once. Leaves that are not data sets are passed over.
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
    {
      if (auto* dataSet = vtkDataSet::SafeDownCast(it->GetCurrentDataObject()))
      {
        this->ListArrays(dataSet);
      }
    }
    return 1;
  }
  vtkErrorMacro(<< "Only data sets and composite data sets have arrays to rename, not "
                << (input ? input->GetClassName() : "(none)"));
  return 0;
}

// Works in three steps: choose the arrays from the input, remove their old names from the output,
// add the copies. The output must already be a shallow copy of the input. The list holds bare
// pointers, which stay valid because the input keeps its arrays while only the output changes.
void vtkAddZeros::RenameSelected(
  vtkDataSetAttributes* input, vtkDataSetAttributes* output, vtkDataArraySelection* selection)
{
  std::vector<vtkAbstractArray*> renamed;
  for (int i = 0; i < input->GetNumberOfArrays(); ++i)
  {
    vtkAbstractArray* array = input->GetAbstractArray(i);
    const char* name = array ? array->GetName() : nullptr;
    // A reserved name may still be enabled by a state file or a script.
    if (!name || IsReservedArrayName(name) || !selection->ArrayIsEnabled(name))
    {
      continue;
    }
    // The suffix is for mode 0, so T gives T_0. The name is worked out again in the last loop and
    // must come from the same call there.
    const std::string newName = korva::ModeArrayNames(name, 0).front();
    // An unselected array already bearing the new name would be overwritten and lost.
    if (input->GetAbstractArray(newName.c_str()) && !selection->ArrayIsEnabled(newName.c_str()))
    {
      vtkWarningMacro(<< "Array " << name << " keeps its name: " << newName
                      << " exists and is not selected");
      continue;
    }
    renamed.push_back(array);
  }
  // All the old names go before any new one comes, so that T_0 renamed to T_0_0 does not
  // take away the copy of T.
  for (vtkAbstractArray* array : renamed)
  {
    output->RemoveArray(array->GetName());
  }
  for (vtkAbstractArray* array : renamed)
  {
    const std::string newName = korva::ModeArrayNames(array->GetName(), 0).front();
    vtkSmartPointer<vtkAbstractArray> copy;
    // The output shares its array objects with the input after the shallow copy, so calling
    // SetName on them would rename the upstream data too. The price is a full copy of the values
    // of each renamed array.
    copy.TakeReference(array->NewInstance());
    copy->DeepCopy(array);
    copy->SetName(newName.c_str());
    output->AddArray(copy);
    // Removing the old array also cleared its active roles in the output, so they are read from
    // the input. The loop goes on after a match because one array can hold several roles, such as
    // vectors and normals. The copy must have been added first, as it is looked up by name.
    for (int kind = 0; kind < vtkDataSetAttributes::NUM_ATTRIBUTES; ++kind)
    {
      if (input->GetAbstractAttribute(kind) == array)
      {
        output->SetActiveAttribute(newName.c_str(), kind);
      }
    }
  }
}

void vtkAddZeros::RenameArrays(vtkDataSet* input, vtkDataSet* output)
{
  this->RenameSelected(input->GetPointData(), output->GetPointData(), this->PointArraySelection);
  this->RenameSelected(input->GetCellData(), output->GetCellData(), this->CellArraySelection);
}

int vtkAddZeros::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  vtkDataObject* output = vtkDataObject::GetData(outputVector, 0);
  if (!input || !output)
  {
    vtkErrorMacro(<< "No input or no output.");
    return 0;
  }
  // Composite inputs come here leaf by leaf, through the composite pipeline.
  output->ShallowCopy(input);
  // Data that is not a vtkDataSet keeps the plain shallow copy, with no array renamed.
  auto* inDataSet = vtkDataSet::SafeDownCast(input);
  auto* outDataSet = vtkDataSet::SafeDownCast(output);
  if (inDataSet && outDataSet)
  {
    this->RenameArrays(inDataSet, outDataSet);
  }
  return 1;
}

void vtkAddZeros::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "PointArraySelection:\n";
  this->PointArraySelection->PrintSelf(os, indent.GetNextIndent());
  os << indent << "CellArraySelection:\n";
  this->CellArraySelection->PrintSelf(os, indent.GetNextIndent());
}
