/**
 * @class   vtkAddZeros
 * @brief   renames selected point and cell arrays into mode 0 ("T" becomes "T_0")
 *
 * A mesh carrying plain fields becomes a one-mode KORVA dim: each selected array is replaced
 * by a copy named with the suffix "_0", keeping its role as active attribute. Everything else
 * is passed as a shallow copy. Composite inputs are handled leaf by leaf.
 */

#ifndef vtkAddZeros_h
#define vtkAddZeros_h

#include "AddZerosModule.h" // for export macro
#include "vtkDataObjectAlgorithm.h"
#include "vtkSmartPointer.h" // for members

class vtkCallbackCommand;
class vtkDataArraySelection;
class vtkDataSet;
class vtkDataSetAttributes;

class ADDZEROS_EXPORT vtkAddZeros : public vtkDataObjectAlgorithm
{
public:
  static vtkAddZeros* New();
  vtkTypeMacro(vtkAddZeros, vtkDataObjectAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  ///@{
  /// The point arrays offered and whether each gets the suffix (a non-zero status enables).
  int GetNumberOfPointArrays();
  const char* GetPointArrayName(int index);
  int GetPointArrayStatus(const char* name);
  void SetPointArrayStatus(const char* name, int status);
  ///@}

  ///@{
  /// The same for cell arrays.
  int GetNumberOfCellArrays();
  const char* GetCellArrayName(int index);
  int GetCellArrayStatus(const char* name);
  void SetCellArrayStatus(const char* name, int status);
  ///@}

protected:
  vtkAddZeros();
  ~vtkAddZeros() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

private:
  vtkAddZeros(const vtkAddZeros&) = delete;
  void operator=(const vtkAddZeros&) = delete;

  static void SelectionModified(vtkObject*, unsigned long, void* clientData, void*);
  void ListArrays(vtkDataSet* dataSet);
  void RenameArrays(vtkDataSet* input, vtkDataSet* output);
  void RenameSelected(
    vtkDataSetAttributes* input, vtkDataSetAttributes* output, vtkDataArraySelection* selection);

  vtkSmartPointer<vtkDataArraySelection> PointArraySelection;
  vtkSmartPointer<vtkDataArraySelection> CellArraySelection;
  vtkSmartPointer<vtkCallbackCommand> SelectionObserver;
};

#endif
