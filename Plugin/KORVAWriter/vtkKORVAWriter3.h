/**
 * @class   vtkKORVAWriter3
 * @brief   writes a data set, or one data set per KORVA dim of a composite, as a KORVA file
 *          with the Xdmf3 library
 *
 * The counterpart of vtkKORVAWriter over Xdmf3: the same grids PGD1, PGD2,
 * ... in writing order, the same "Dims", "Dim<i>" and "Unit<i>" Information
 * elements from the "AxisTitleForX/Y/Z" field data, the cell and point
 * arrays under their names. Arrays above the light-data limit go to the
 * HDF5 file beside the file (same name, ".h5"), under the dataset names the
 * Xdmf3 library gives them.
 *
 * Write() returns 0, and writes nothing, when the input or one of its
 * blocks is not a data set, holds a cell XDMF has no type for, or the file
 * cannot be written. As with vtkKORVAWriter, a failed write leaves an
 * earlier file and its heavy data as they were.
 */

#ifndef vtkKORVAWriter3_h
#define vtkKORVAWriter3_h

#include "KORVAWriterModule.h" // for export macro
#include "vtkDataObjectAlgorithm.h"

#include <string> // for std::string
#include <vector> // for std::vector

class XdmfDomain;
namespace korva
{
class StagingFolder;
}

class KORVAWRITER_EXPORT vtkKORVAWriter3 : public vtkDataObjectAlgorithm
{
public:
  static vtkKORVAWriter3* New();
  vtkTypeMacro(vtkKORVAWriter3, vtkDataObjectAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  ///@{
  /// The KORVA file to write; the heavy-data file goes beside it with ".h5".
  vtkSetFilePathMacro(FileName);
  vtkGetFilePathMacro(FileName);
  ///@}

  /// On: every array inline as XML text. Off (the default): arrays above 100 values in HDF5.
  virtual void SetASCII(bool ascii);

  ///@{
  /// Arrays with more values than this go to the HDF5 file.
  vtkSetMacro(LightDataLimit, unsigned int);
  vtkGetMacro(LightDataLimit, unsigned int);
  ///@}

  /// 1 when the whole file was written, 0 otherwise (with an error).
  virtual int Write();

protected:
  vtkKORVAWriter3();
  ~vtkKORVAWriter3() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  char* FileName = nullptr;
  unsigned int LightDataLimit;

private:
  vtkKORVAWriter3(const vtkKORVAWriter3&) = delete;
  void operator=(const vtkKORVAWriter3&) = delete;

  bool WriteFile(vtkDataObject* input);
  bool WriteStaged(const std::vector<vtkDataObject*>& blocks, korva::StagingFolder& staging);
  /// Adds the block as grid PGD<number> of the domain; false (with an error) when it cannot.
  bool AddGrid(vtkDataObject* block, int number, XdmfDomain* domain);
  /// The whole write; Write() runs it with exceptions turned into an error.
  int WriteFiles();

  bool Writing = false;
  bool Written = false;
};

#endif
