/**
 * @class   vtkReconstruction
 * @brief   reconstruction of a separated representation held in pipeline data
 *
 * Each input data set (one per connection, or each leaf of a single composite input) is one
 * KORVA dim: its points carry the coordinates and its arrays the modes (U_0, U_1, ...). The
 * filter publishes the same information as the KORVA reader and reconstructs the fields on the
 * chosen visualization space with the model's engine.
 */

#ifndef vtkReconstruction_h
#define vtkReconstruction_h

#include "ReconstructionModule.h" // for export macro
#include "vtkKORVADocumentBaseStructure.h"

class vtkDoubleArray;
class vtkInformation;
class vtkInformationVector;
class vtkStringArray;

class RECONSTRUCTION_EXPORT vtkReconstruction : public vtkKORVADocumentBaseStructure
{
public:
  static vtkReconstruction* New();
  vtkTypeMacro(vtkReconstruction, vtkKORVADocumentBaseStructure);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /// Stored for the client panel. Default off.
  vtkSetMacro(ContinuousUpdate, bool);
  vtkGetMacro(ContinuousUpdate, bool);
  vtkBooleanMacro(ContinuousUpdate, bool);
  ///@}

  /// Choose the time KORVA dim by its list name; only one-coordinate KORVA dims can be time.
  void SetVisualizationTimeStatus(const char* name, int status);

  /// Fixed position of a coordinate by flat index.
  void SetKORVADimsPosDataInfo(int index, double value);

  /// Ranges of a KORVA dim from its grid's bounds; fixed values outside go to the lower bound.
  void CalculateMaxMin(unsigned int korvaDim);

protected:
  vtkReconstruction();
  ~vtkReconstruction() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int FillOutputPortInformation(int port, vtkInformation* info) override;

  /// Takes the grids and the coordinate names from the inputs; false when a KORVA dim has none.
  bool PrepareDocumentInput(vtkInformation*, vtkInformationVector**, vtkInformationVector*);
  int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  /// Every process asks its inputs for the whole grids.
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  vtkDataObject* GenerateOutput(vtkInformation*, vtkInformationVector**, vtkInformationVector*);

  bool ContinuousUpdate;

private:
  vtkReconstruction(const vtkReconstruction&) = delete;
  void operator=(const vtkReconstruction&) = delete;

  std::vector<vtkDataSet*> CollectGrids(vtkInformationVector** inputVector);
  void SetGrid(int korvaDim, vtkDataSet* grid);
  void UpdateInputs();
  void DescribeCoordinates(int korvaDim);
  void NoticeNewDescription();
  void ReportMissingInput();
  bool ComputeTimeSteps(int korvaDim, std::vector<double>& times) override;
  void CountModes();
  void CountModesOf(bool points, std::vector<std::string>& ignored);
  void ReportIgnoredModeArrays(const std::vector<std::string>& ignored);

  /// Modification time of each grid when it was taken, to notice grids changed in place.
  std::vector<vtkMTimeType> GridTimes;
  /// Names then units of every KORVA dim's coordinates, as last described.
  std::vector<std::vector<std::string>> LastDescription;
  /// The arrays last reported as ignored, so that the same report is not repeated every pass.
  std::string LastIgnoredReport;
};

#endif
