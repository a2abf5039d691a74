/**
 * @class   vtkApplyOnBlocksFilter
 * @brief   runs an inner filter on chosen blocks of a multiblock and passes the others
 *
 * The blocks to filter are given by composite flat indices. Each selected leaf is given, one
 * after the other, to the same inner filter, and the block is replaced by a copy of that
 * filter's output; every other block is a shallow copy of the input block, so the output keeps
 * the input's block structure. Selecting a composite block selects every leaf below it.
 * ParaView creates the inner filter as the sub-proxy "Filter" (see vtkSIMetaFilterProxy).
 */

#ifndef vtkApplyOnBlocksFilter_h
#define vtkApplyOnBlocksFilter_h

#include "ApplyOnBlocksModule.h" // for export macro
#include "vtkMultiBlockDataSetAlgorithm.h"
#include "vtkSmartPointer.h" // for the filtered blocks

#include <set> // for the flat indices

class vtkDataObjectTree;

class APPLYONBLOCKS_EXPORT vtkApplyOnBlocksFilter : public vtkMultiBlockDataSetAlgorithm
{
public:
  static vtkApplyOnBlocksFilter* New();
  vtkTypeMacro(vtkApplyOnBlocksFilter, vtkMultiBlockDataSetAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /// The blocks to filter, as composite flat indices. Default none.
  void AddIndex(unsigned int index);
  void RemoveIndex(unsigned int index);
  void RemoveAllIndices();
  ///@}

  ///@{
  /// The inner filter. Setting one disconnects its input. Default none.
  virtual void SetFilter(vtkAlgorithm* filter);
  vtkGetObjectMacro(Filter, vtkAlgorithm);
  ///@}

  /// Includes the modification time of the inner filter.
  vtkMTimeType GetMTime() override;

  vtkTypeBool ProcessRequest(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

protected:
  vtkApplyOnBlocksFilter();
  ~vtkApplyOnBlocksFilter() override;

  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  void ReportReferences(vtkGarbageCollector* collector) override;

  /// Copies or filters every leaf of input into output, which has the input's structure.
  bool CopyBlocks(vtkDataObjectTree* input, vtkDataObjectTree* output);
  /// Adds the flat indices of the leaves below the composite node at flatIndex.
  void SelectSubtree(vtkDataObjectTree* node, unsigned int flatIndex);
  /// A copy of the inner filter's output for one block; null when the filter failed.
  vtkSmartPointer<vtkDataObject> FilterBlock(vtkDataObject* block, unsigned int flatIndex);
  /// The block as the inner filter takes it: itself, its surface for a filter of poly data, or
  /// null (with an error) for a type the inner filter cannot take.
  vtkSmartPointer<vtkDataObject> AsInnerInput(vtkDataObject* block, unsigned int flatIndex);

  std::set<unsigned int> Indices;
  std::set<unsigned int> ActiveIndices;
  vtkAlgorithm* Filter;

private:
  vtkApplyOnBlocksFilter(const vtkApplyOnBlocksFilter&) = delete;
  void operator=(const vtkApplyOnBlocksFilter&) = delete;
};

#endif
