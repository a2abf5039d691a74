/**
 * @class   vtkKORVADocument
 * @brief   file-backed source of a separated representation
 *
 * Owns the data-access back end, fills the model from a KORVA file and
 * answers the pipeline passes: output type, time steps and time label, the
 * uniform whole extent, and the data pass, which reads the heavy data once
 * and then either reconstructs the visualization space or hands out the raw
 * meshes of the space KORVA dims. A failed data pass leaves the previous
 * output in place.
 */

#ifndef vtkKORVADocument_h
#define vtkKORVADocument_h

#include "KORVAReaderModule.h" // for export macro
#include "vtkKORVADocumentBaseStructure.h"

#include <memory> // for std::unique_ptr, std::shared_ptr
#include <string> // for std::string
#include <vector> // for std::vector

struct GridInfo;

class FileDataAbstract;
class vtkDataSet;
class vtkInformation;
class vtkInformationVector;
class vtkRectilinearGrid;
class vtkStructuredGrid;
class vtkUnstructuredGrid;

namespace korva
{
class FileStamps;
struct HeavyDataItems;
}

class KORVAREADER_EXPORT vtkKORVADocument : public vtkKORVADocumentBaseStructure
{
public:
  static vtkKORVADocument* New();
  vtkTypeMacro(vtkKORVADocument, vtkKORVADocumentBaseStructure);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;
  int ReadOutputType() override;

  ///@{
  /// The KORVA file. Hand-written: pointing it at another file starts over with a fresh back end.
  virtual void SetFileName(const char* name);
  vtkGetStringMacro(FileName);
  ///@}

  ///@{
  /// XDMF domain to read; null reads the first.
  vtkSetStringMacro(DomainName);
  vtkGetStringMacro(DomainName);
  ///@}

  ///@{
  /// Sub-sampling of structured visualization-space grids along the output axes. Hand-written
  /// setter: it takes at least 1 and has the heavy data read again.
  void SetStride(int x, int y, int z);
  void SetStride(const int stride[3]);
  vtkGetVector3Macro(Stride, int);
  ///@}

  ///@{
  /// True when the stride applies to the output (neither poly data nor unstructured).
  vtkSetMacro(UseStride, bool);
  vtkGetMacro(UseStride, bool);
  vtkBooleanMacro(UseStride, bool);
  ///@}

  /// Open the file and fill the model; later calls for the same file and domain only check
  /// the file. False when the file cannot be used.
  virtual bool PrepareDocument();

  ///@{
  /// Switch the mode arrays of a field on or off; mode < 0 means all modes.
  void SetPointStatus(const char* field, int mode, int status);
  void SetCellStatus(const char* field, int mode, int status);
  ///@}

  ///@{
  /// The output as a dataset of the given kind, or null.
  vtkDataSet* GetOutput();
  vtkDataSet* GetOutput(int port);
  vtkRectilinearGrid* GetRectilinearGridOutput();
  vtkStructuredGrid* GetStructuredGridOutput();
  vtkUnstructuredGrid* GetUnstructuredGridOutput();
  ///@}

  ///@{
  /// False when a fixed or time position was not found in its KORVA dim.
  bool PointFound() { return this->PointFoundFlag; }
  bool CellFound() { return this->CellFoundFlag; }
  ///@}

protected:
  vtkKORVADocument();
  ~vtkKORVADocument() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  /// A new data object holding the output of the current choices, or null.
  vtkDataObject* GenerateOutput(vtkInformation* outInfo);

  /// Also reads the heavy data again next time.
  void AbandonPass(vtkInformation* request, vtkInformationVector* outInfo) override;

  /// Forget everything read of the file: the next PrepareDocument parses it and fills the model
  /// again. The fixed positions last asked for are kept, clamped into the new bounds, when the
  /// file still has the same coordinates; the space, time and array choices stay.
  void ReadFileAgain();

  /// The data-access back end.
  std::unique_ptr<FileDataAbstract> FileData;

  char* DomainName;
  int Stride[3];
  bool UseStride;
  char* FileName;

private:
  vtkKORVADocument(const vtkKORVADocument&) = delete;
  void operator=(const vtkKORVADocument&) = delete;

  /// Checks, parses (falling back to Xdmf2) and picks the domain; false with an error. A file
  /// pair that changed on disk since it was parsed is read again before heavy data is read
  /// from it, never read into the layout parsed from the old one.
  bool OpenDocument();
  /// Runs the checks made before a parse, on the file's XML or on text; false with the problem.
  /// They list the HDF5 items to look up in heavyItems and note references in hasReferences.
  bool CheckBeforeParse(const std::string* text,
    const std::shared_ptr<korva::HeavyDataItems>& heavyItems,
    const std::shared_ptr<bool>& hasReferences, std::string& problem);
  /// The checks, and for a file with references their resolution followed by the checks again
  /// on the resolved text (which then goes to the back end); false with an error. heavyItems
  /// becomes the list of HDF5 items the libraries will read.
  bool CheckAndResolve(std::shared_ptr<korva::HeavyDataItems>& heavyItems);
  /// Checks and parses the file once for every state of its files on disk; false with an error
  /// (the first time).
  bool ParseFile();
  /// The checks and the parse, with the files met stamped in stamps.
  bool CheckAndParse(korva::FileStamps& stamps);
  /// Sets positions from the kept ones after the model was filled anew (see ReadFileAgain).
  void RestoreKeptPositions();
  /// Parses the file, falling back to Xdmf2; the HDF5 items the checks listed are looked up
  /// meanwhile, and the file is refused when one fails.
  bool OpenWithFallback(const std::shared_ptr<korva::HeavyDataItems>& heavyItems);
  void FillModel();
  void CountFieldModes();
  void ApplyFixedDimensionRequest(vtkInformation* outInfo);
  bool ComputeTimeSteps(int korvaDim, std::vector<double>& times) override;
  void PublishStructuredExtent(vtkInformation* outInfo);
  /// Whether the space is two or three one-coordinate grids of kinds that may be lines.
  bool SpaceIsOfLines() const;
  /// The extent (and for image output origin and spacing) of the loaded line of KORVA dim d.
  bool LineExtent(int d, GridInfo& grid);
  bool PublishRawExtent(vtkInformation* outInfo);
  bool PublishReadGridExtent(vtkInformation* outInfo);
  bool ReadHeavyData(vtkInformation* outInfo);
  /// True when the cells of the KORVA dim's mesh just read lie in its points; otherwise an
  /// error, and the mesh is dropped so that nothing reads it.
  bool KeepConsistentMesh(int korvaDim);
  vtkDataObject* RawOutput();
  vtkDataSet* RawCopy(int korvaDim);
  void SetFieldStatus(bool points, const char* field, int mode, int status);

  /// The KORVA file and the heavy-data files it names, as they were when it was parsed.
  std::unique_ptr<korva::FileStamps> ParsedFiles;
  /// The same for the last file that failed the checks or the parse; empty after a success.
  std::unique_ptr<korva::FileStamps> FailedFiles;
  ///@{
  /// Coordinates and fixed positions kept by ReadFileAgain for the model filled anew.
  std::vector<std::vector<std::string>> KeptNames;
  std::vector<std::vector<double>> KeptPositions;
  ///@}
};

#endif
