/*
 * Walks the block tree of a multiblock and rebuilds it in the output, sending the selected leaves
 * one by one through a single inner filter and sharing the others. The information pass connects
 * the inner filter to this filter's own output and lets it answer; the data pass then replaces
 * that connection with each block in turn. The user's indices are copied to a working set, which
 * the traversal uses up and extends as it meets selected composite nodes. A leaf that cannot be
 * filtered ends the pass with a failure.
 */
#include "vtkApplyOnBlocksFilter.h"

#include "korvaguard.h"

#include "vtkDataObjectTree.h"
#include "vtkDataSetSurfaceFilter.h"
#include "vtkDataObjectTreeIterator.h"
#include "vtkExecutive.h"
#include "vtkGarbageCollector.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkStreamingDemandDrivenPipeline.h"

#include <algorithm>
#include <string>

vtkStandardNewMacro(vtkApplyOnBlocksFilter);

vtkApplyOnBlocksFilter::vtkApplyOnBlocksFilter()
  : Filter(nullptr)
{
}

vtkApplyOnBlocksFilter::~vtkApplyOnBlocksFilter()
{
  // Gives back the reference that SetFilter took with Register.
  this->SetFilter(nullptr);
}

void vtkApplyOnBlocksFilter::AddIndex(unsigned int index)
{
  // The indices form a set, so adding one twice has no further effect on which blocks are
  // filtered.
  this->Indices.insert(index);
  this->Modified();
}

void vtkApplyOnBlocksFilter::RemoveIndex(unsigned int index)
{
  this->Indices.erase(index);
  this->Modified();
}

void vtkApplyOnBlocksFilter::RemoveAllIndices()
{
  this->Indices.clear();
  this->Modified();
}

void vtkApplyOnBlocksFilter::SetFilter(vtkAlgorithm* filter)
{
  if (this->Filter == filter)
  {
    return;
  }
  vtkAlgorithm* old = this->Filter;
  // The member already points to the new filter, which is registered, by the time the old one is
  // released, since that release may destroy the old object.
  this->Filter = filter;
  if (filter)
  {
    filter->Register(this);
    // A source has no input port to disconnect.
    if (filter->GetNumberOfInputPorts() > 0)
    {
      filter->SetInputDataObject(nullptr);
    }
  }
  if (old)
  {
    old->UnRegister(this);
  }
  this->Modified();
}

vtkMTimeType vtkApplyOnBlocksFilter::GetMTime()
{
  vtkMTimeType mTime = this->Superclass::GetMTime();
  if (this->Filter)
  {
    // Without this, a changed setting of the inner filter would not make the pipeline run this
    // filter again.
    mTime = std::max(mTime, this->Filter->GetMTime());
  }
  return mTime;
}

vtkTypeBool vtkApplyOnBlocksFilter::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // The inner filter runs inside these passes: what it throws fails the pass too.
  const auto pass = [&]() -> int
  {
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_INFORMATION()) && this->Filter &&
      this->Filter->GetNumberOfInputPorts() > 0)
    {
      // The inner filter answers for the outer one; its input stays connected until the
      // data request, so that its own proxy can update its information in between.
      this->Filter->SetInputConnection(this->GetOutputPort());
      // The inner filter gets the outer request and output information, so what it declares there
      // is seen downstream as this filter's answer.
      return this->Filter->ProcessRequest(request, inputVector, outputVector);
    }
    if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()))
    {
      return this->RequestData(request, inputVector, outputVector);
    }
    return this->Superclass::ProcessRequest(request, inputVector, outputVector);
  };
  return korva::Guarded(this, korva::PassName(request), pass);
}

int vtkApplyOnBlocksFilter::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkMultiBlockDataSet* input = vtkMultiBlockDataSet::GetData(inputVector[0], 0);
  vtkMultiBlockDataSet* output = vtkMultiBlockDataSet::GetData(outputVector, 0);
  if (!input || !output)
  {
    vtkErrorMacro("A multiblock input and output are required.");
    return 0;
  }
  // With no block selected the inner filter is not needed, and the input passes through even when
  // none is set.
  if (!this->Indices.empty() && (!this->Filter || this->Filter->GetNumberOfInputPorts() < 1))
  {
    vtkErrorMacro("Blocks are selected but no inner filter with an input is set.");
    return 0;
  }

  // Builds the tree of composite nodes first; CopyBlocks then only has to put leaves in place.
  output->CopyStructure(input);
  // The traversal erases and inserts indices, so it works on a copy; the user's selection stays
  // intact for the next run.
  this->ActiveIndices = this->Indices;
  const bool done = this->CopyBlocks(input, output);
  // Indices that match no visited block are still in the set here and are dropped without an
  // error.
  this->ActiveIndices.clear();
  return done ? 1 : 0;
}

bool vtkApplyOnBlocksFilter::CopyBlocks(vtkDataObjectTree* input, vtkDataObjectTree* output)
{
  vtkSmartPointer<vtkDataObjectTreeIterator> iter;
  iter.TakeReference(input->NewTreeIterator());
  // Composite nodes must be visited too, or their indices would never be matched. Empty nodes are
  // skipped and stay empty in the output, though they still count in the flat indices.
  iter->VisitOnlyLeavesOff();
  iter->TraverseSubTreeOn();
  iter->SkipEmptyNodesOn();
  // Pre-order traversal: a composite node comes before its leaves, so selecting it selects them.
  for (iter->InitTraversal(); !iter->IsDoneWithTraversal(); iter->GoToNextItem())
  {
    const unsigned int index = iter->GetCurrentFlatIndex();
    // Erasing both tests the index and uses it up.
    const bool selected = this->ActiveIndices.erase(index) > 0;
    vtkDataObject* node = iter->GetCurrentDataObject();
    if (auto composite = vtkDataObjectTree::SafeDownCast(node))
    {
      if (selected)
      {
        // Take a root at 0, a composite at 1 with leaves 2 and 3, and a leaf at 4. Selecting 1
        // inserts 2 and 3, which are still ahead in the traversal and get filtered when reached; 4
        // is only copied. A leaf chosen both directly and through its parent is filtered once, as
        // the set holds it once.
        this->SelectSubtree(composite, index);
      }
      continue;
    }
    vtkSmartPointer<vtkDataObject> copy = vtkSmartPointer<vtkDataObject>::Take(node->NewInstance());
    copy->ShallowCopy(node);
    if (selected)
    {
      copy = this->FilterBlock(copy, index);
      if (!copy)
      {
        return false;
      }
    }
    // The iterator runs over the input but marks a position in the output, which works only
    // because both trees have the same structure.
    output->SetDataSetFrom(iter, copy);
  }
  return true;
}

void vtkApplyOnBlocksFilter::SelectSubtree(vtkDataObjectTree* node, unsigned int flatIndex)
{
  vtkSmartPointer<vtkDataObjectTreeIterator> iter;
  iter.TakeReference(node->NewTreeIterator());
  iter->VisitOnlyLeavesOn();
  iter->TraverseSubTreeOn();
  iter->SkipEmptyNodesOn();
  for (iter->InitTraversal(); !iter->IsDoneWithTraversal(); iter->GoToNextItem())
  {
    // The inner iterator counts from this node as 0, so adding the node's own index gives the
    // index in the whole tree: for a node at 5, its first child is 5 + 1 = 6.
    this->ActiveIndices.insert(flatIndex + iter->GetCurrentFlatIndex());
  }
}

namespace
{
/// Whether data is of one of the types the algorithm's first input port requires.
bool IsAccepted(vtkAlgorithm* algorithm, vtkDataObject* data, std::string& required)
{
  vtkInformation* port = algorithm->GetInputPortInformation(0);
  auto* key = vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE();
  // A port that names no required type takes any data.
  if (!port || !port->Has(key))
  {
    return true;
  }
  for (int i = 0; i < port->Length(key); ++i)
  {
    const char* type = port->Get(key, i);
    if (data->IsA(type))
    {
      return true;
    }
    required += (required.empty() ? "" : " or ") + std::string(type);
  }
  return false;
}
}

vtkSmartPointer<vtkDataObject> vtkApplyOnBlocksFilter::AsInnerInput(
  vtkDataObject* block, unsigned int flatIndex)
{
  std::string required;
  if (IsAccepted(this->Filter, block, required))
  {
    return block;
  }
  // Filters of surfaces (feature edges) take the block's outer surface, as a user would give
  // them through Extract Surface.
  vtkNew<vtkPolyData> probe;
  // The probe is empty and serves only to ask whether poly data would be accepted, before any
  // surface is computed. An unstructured grid given to a filter that requires vtkPolyData takes
  // this path.
  if (IsAccepted(this->Filter, probe, required))
  {
    vtkNew<vtkDataSetSurfaceFilter> surface;
    surface->SetInputDataObject(block);
    surface->Update();
    // The returned smart pointer keeps the surface alive after the local filter is gone.
    return surface->GetOutputDataObject(0);
  }
  vtkErrorMacro("Block " << flatIndex << " is a " << block->GetClassName() << ": the inner filter "
                         << this->Filter->GetClassName() << " takes " << required << ".");
  return nullptr;
}

vtkSmartPointer<vtkDataObject> vtkApplyOnBlocksFilter::FilterBlock(
  vtkDataObject* block, unsigned int flatIndex)
{
  vtkSmartPointer<vtkDataObject> innerInput = this->AsInnerInput(block, flatIndex);
  if (!innerInput)
  {
    return nullptr;
  }
  // Replaces the connection made in the information pass, or the previous block.
  this->Filter->SetInputDataObject(innerInput);
  vtkDataObject* result = nullptr;
  // The return value has to be checked because an output object can exist even when the update
  // failed.
  if (this->Filter->GetExecutive()->Update(0))
  {
    result = this->Filter->GetOutputDataObject(0);
  }
  if (!result)
  {
    vtkErrorMacro("The inner filter " << this->Filter->GetClassName() << " failed on block "
                                      << flatIndex << ".");
    return nullptr;
  }
  // The inner filter reuses its output object for the next block. Storing that object itself would
  // leave several selected blocks showing the last result, so each gets its own shallow copy.
  vtkSmartPointer<vtkDataObject> copy = vtkSmartPointer<vtkDataObject>::Take(result->NewInstance());
  copy->ShallowCopy(result);
  return copy;
}

void vtkApplyOnBlocksFilter::ReportReferences(vtkGarbageCollector* collector)
{
  // Together with the report below, this lets the collector account for the reference held on the
  // inner filter.
  this->Superclass::ReportReferences(collector);
  // The inner filter's input may be connected to this filter's output: a cycle to collect.
  vtkGarbageCollectorReport(collector, this->Filter, "Filter");
}

void vtkApplyOnBlocksFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Indices:";
  for (unsigned int index : this->Indices)
  {
    os << " " << index;
  }
  os << endl;
  os << indent << " filter : " << endl;
  if (this->Filter)
  {
    this->Filter->PrintSelf(os, indent.GetNextIndent());
  }
}
