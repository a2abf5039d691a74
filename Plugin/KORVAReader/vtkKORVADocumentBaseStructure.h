/**
 * @class   vtkKORVADocumentBaseStructure
 * @brief   model of a separated representation and its reconstruction options
 *
 * Holds the KORVA dims (their coordinates, names, units and bounds), the
 * fields and their numbers of modes, the heavy data of each KORVA dim, the
 * user's choice of visualization space, time and fixed positions, and the
 * working state of mesh generation and reconstruction. Subclasses fill the
 * model from a file (vtkKORVADocument) or from pipeline inputs.
 */

#ifndef vtkKORVADocumentBaseStructure_h
#define vtkKORVADocumentBaseStructure_h

#include "KORVAReaderModule.h" // for export macro
#include "vtkAlgorithm.h"
#include "vtkSmartPointer.h"  // for members
#include "vtkWrappingHints.h" // for VTK_WRAPEXCLUDE

#include <array>      // for members
#include <functional> // for ForEachInParallel
#include <map>        // for members
#include <memory>     // for members
#include <set>        // for SetFieldModes
#include <string>     // for members
#include <utility>    // for members
#include <vector>     // for members

class vtkCell;
class vtkCellArray;
class vtkDataArray;
class vtkDataObject;
class vtkDataSet;
class vtkDoubleArray;
class vtkFieldData;
class vtkFloatArray;
class vtkIdList;
class vtkIdTypeArray;
class vtkInformation;
class vtkInformationVector;
class vtkInformationDoubleVectorKey;
class vtkInformationStringKey;
class vtkIntArray;
class vtkPoints;
class vtkStringArray;
class vtkUnsignedCharArray;
class vtkUnstructuredGrid;
namespace korva
{
class FactorCache;
struct FactorSize;
template <typename Value>
struct SeparableFactors;
}

class KORVAREADER_EXPORT vtkKORVADocumentBaseStructure : public vtkAlgorithm
{
public:
  vtkAbstractTypeMacro(vtkKORVADocumentBaseStructure, vtkAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /// Also reconstruct derivatives with respect to the fixed and time coordinates. Default off.
  vtkSetMacro(ComputeDerivatives, bool);
  vtkGetMacro(ComputeDerivatives, bool);
  vtkBooleanMacro(ComputeDerivatives, bool);
  ///@}

  ///@{
  /// Interpolate inside the located cell instead of taking the nearest node. Default off.
  vtkSetMacro(UseInterpolation, bool);
  vtkGetMacro(UseInterpolation, bool);
  vtkBooleanMacro(UseInterpolation, bool);
  ///@}

  ///@{
  /// A mode array missing in a KORVA dim counts as all ones instead of dropping the field.
  vtkSetMacro(ExpandFields, bool);
  vtkGetMacro(ExpandFields, bool);
  vtkBooleanMacro(ExpandFields, bool);
  ///@}

  ///@{
  /// Produce the reconstructed product dataset; off hands out the raw space meshes.
  vtkSetMacro(DoReconstruction, bool);
  vtkGetMacro(DoReconstruction, bool);
  vtkBooleanMacro(DoReconstruction, bool);
  ///@}

  /// Sends the data-object, information and data passes to the handlers below. An exception
  /// escaping from a pass (memory exhausted, an XDMF library error) fails the pass with an error.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  /// Decide the VTK type of the reconstructed output from the space KORVA dims' datasets.
  virtual int ReadOutputType();

  ///@{
  /// How the product is handed out: vtkKORVAGeneralSettings::FASTEST_EXACT or AS_STORED, or
  /// OUTPUT_TYPE_OF_SETTINGS (the default) to follow the setting of the same name.
  enum
  {
    OUTPUT_TYPE_OF_SETTINGS = 2
  };
  vtkSetClampMacro(OutputTypeChoice, int, 0, OUTPUT_TYPE_OF_SETTINGS);
  vtkGetMacro(OutputTypeChoice, int);
  ///@}

  /// Resize the model to n KORVA dims; the space and time choice survives an unchanged n.
  void SetNumberOfKORVADims(int n);
  int GetNumberOfKORVADims() const { return this->NumberOfKORVADims; }
  int GetNumberOfVisualizationSpaceArrays() { return this->NumberOfKORVADims; }
  vtkIntArray* GetNumberOfDimsInEachKORVADim();

  std::string GetNamesOfDimension(int korvaDim, int dim) const;
  std::string GetUnitsOfDimension(int korvaDim, int dim);

  VTK_WRAPEXCLUDE std::vector<std::vector<double>>& GetPosOfEachDimension()
  {
    return this->PosOfEachDimension;
  }
  double GetPosOfEachDimension(int korvaDim, int dim);
  void SetPosOfEachDimension(int korvaDim, int dim, const double& value);

  VTK_WRAPEXCLUDE std::vector<char>& GetActiveKORVADimsForSpace()
  {
    return this->ActiveKORVADimsForSpace;
  }
  VTK_WRAPEXCLUDE std::vector<char>& GetActiveKORVADimForTime()
  {
    return this->ActiveKORVADimForTime;
  }

  ///@{
  /// The KORVA dims as offered for the visualization space: "Partition i ( x,y ) ".
  const char* GetVisualizationSpaceArrayName(int index);
  int GetVisualizationSpaceArrayStatus(const char* name);
  void SetVisualizationSpaceStatus(const char* name, int status);
  ///@}

  ///@{
  /// Flat information arrays: one entry per coordinate, KORVA dims in order. Names and units
  /// are captured by the first call that finds coordinates; ranges and positions are current.
  vtkStringArray* GetKORVADimsNamesDataInfo();
  vtkStringArray* GetKORVADimsUnitsDataInfo();
  vtkDoubleArray* GetKORVADimsMinRangeDataInfo();
  vtkDoubleArray* GetKORVADimsMaxRangeDataInfo();
  /// The positions the last reconstruction used (the node taken when not interpolating).
  vtkDoubleArray* GetKORVADimsPosDataInfo();
  ///@}

  ///@{
  /// The KORVA dims offered as time, under their visualization-space names.
  int GetNumberOfVisualizationTimeArrays() { return this->NumberOfKORVADims; }
  const char* GetVisualizationTimeArrayName(int index);
  int GetVisualizationTimeArrayStatus(const char* name);
  ///@}

  ///@{
  /// Field names in ascending order; "none" past the end.
  std::string GetPointDataName(unsigned int field);
  std::string GetCellDataName(unsigned int field);
  ///@}

  ///@{
  /// Numbers of modes per field; an absent field is added with 0 modes.
  VTK_WRAPEXCLUDE unsigned int& GetNumberOfModesOfPointData(const std::string& field);
  VTK_WRAPEXCLUDE unsigned int& GetNumberOfModesOfCellData(const std::string& field);
  VTK_WRAPEXCLUDE std::map<std::string, unsigned int>& GetNumberOfModesOfPointData();
  VTK_WRAPEXCLUDE std::map<std::string, unsigned int>& GetNumberOfModesOfCellData();
  VTK_WRAPEXCLUDE unsigned int& GetNumberOfModesOfPointDataByNumber(unsigned int& field);
  VTK_WRAPEXCLUDE unsigned int& GetNumberOfModesOfCellDataByNumber(unsigned int& field);
  ///@}

  /// Rebuild the by-number mode counts from the field maps.
  void UpdateInternalData();

  /// Build the visualization-space dataset with its reconstructed fields; null on failure.
  virtual vtkDataObject* GenerateSpace();

  ///@{
  /// Mesh of the visualization space for each output type, from the space index triple.
  VTK_WRAPEXCLUDE vtkDataSet* GenerateSpace_PolydataGrid(std::vector<int>& space,
    vtkSmartPointer<vtkIdList>& pointIds, vtkSmartPointer<vtkIdList>& cellIds);
  VTK_WRAPEXCLUDE vtkDataSet* GenerateSpace_RectilinearGrid(std::vector<int>& space,
    vtkSmartPointer<vtkIdList>& pointIds, vtkSmartPointer<vtkIdList>& cellIds);
  VTK_WRAPEXCLUDE vtkDataSet* GenerateSpace_StructuredGrid(std::vector<int>& space,
    vtkSmartPointer<vtkIdList>& pointIds, vtkSmartPointer<vtkIdList>& cellIds);
  VTK_WRAPEXCLUDE vtkDataSet* GenerateSpace_UniformGrid(std::vector<int>& space,
    vtkSmartPointer<vtkIdList>& pointIds, vtkSmartPointer<vtkIdList>& cellIds);
  VTK_WRAPEXCLUDE vtkDataSet* GenerateSpace_UnstructuredGrid(std::vector<int>& space,
    vtkSmartPointer<vtkIdList>& pointIds, vtkSmartPointer<vtkIdList>& cellIds);
  ///@}

  ///@{
  /// Reconstruct every point (cell) field on the visualization-space mesh, mode by mode.
  VTK_WRAPEXCLUDE void construct_point_fields(vtkIdList* pointIds, std::vector<int> space,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  VTK_WRAPEXCLUDE void construct_cell_fields(vtkIdList* cellIds, std::vector<int>& space);
  ///@}

  ///@{
  /// Add every mode of one field (the dispatcher), or one mode in double or single precision.
  /// pointOrCell is 1 for point fields and 0 for cell fields.
  VTK_WRAPEXCLUDE void reconstruction(
    std::map<std::string, vtkSmartPointer<vtkDataArray>>::iterator field, unsigned int modes,
    vtkIdList* ids, std::vector<int>& space, unsigned int fieldNumber, int pointOrCell,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  VTK_WRAPEXCLUDE void reconstruction(vtkIdList* ids, std::vector<int>& space,
    unsigned int fieldNumber, unsigned int& mode, vtkDoubleArray* output, int pointOrCell,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  VTK_WRAPEXCLUDE void reconstruction(vtkIdList* ids, std::vector<int>& space,
    unsigned int fieldNumber, unsigned int& mode, vtkFloatArray* output, int pointOrCell,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  ///@}

  ///@{
  /// Add one mode's contribution to the derivatives of a point field with respect to every
  /// fixed and time KORVA dim (arrays in increasing KORVA dim order, 3 * k components).
  VTK_WRAPEXCLUDE void reconstructionOfDerivatives(vtkIdList* ids, std::vector<int>& space,
    unsigned int fieldNumber, unsigned int& mode,
    std::vector<vtkSmartPointer<vtkDataArray>>& arrays, bool singlePrecision,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  VTK_WRAPEXCLUDE void reconstructionOfDerivativesDouble(vtkIdList* ids, std::vector<int> space,
    unsigned int fieldNumber, unsigned int& mode, std::vector<vtkDoubleArray*>& arrays,
    std::vector<std::vector<double>>& gradients, std::vector<vtkCell*>* cells,
    std::vector<std::vector<double>>* weights);
  VTK_WRAPEXCLUDE void reconstructionOfDerivativesFloat(vtkIdList* ids, std::vector<int> space,
    unsigned int fieldNumber, unsigned int& mode, std::vector<vtkFloatArray*>& arrays,
    std::vector<std::vector<double>>& gradients, std::vector<vtkCell*>* cells,
    std::vector<std::vector<double>>* weights);
  ///@}

  ///@{
  /// The array of a field's mode on a KORVA dim's grid ("U_3", or "U_03" below mode 10), or null.
  VTK_WRAPEXCLUDE vtkDataArray* getArrayPoint(
    const unsigned int& field, const unsigned int& mode, const unsigned int& korvaDim);
  VTK_WRAPEXCLUDE vtkDataArray* getArrayCell(
    const unsigned int& field, const unsigned int& mode, const unsigned int& korvaDim);
  ///@}

  ///@{
  /// Keys tagging arrays that stand for one coordinate, and the fixed-position request.
  static vtkInformationStringKey* NAME();
  static vtkInformationStringKey* UNIT();
  static vtkInformationDoubleVectorKey* BOUND_MIN_MAX_KORVADim_Dim();
  static vtkInformationDoubleVectorKey* UPDATE_FIXED_DIMENSIONS();
  ///@}

  ///@{
  /// The NAME and UNIT of an array that stands for one coordinate. An empty unit is told by
  /// the absence of UNIT: ParaView's transfer of data cannot carry an empty string value (its
  /// reader warns and drops the key). GetCoordinateUnit is false for an array that stands for
  /// no coordinate (neither key).
  VTK_WRAPEXCLUDE static void SetCoordinateKeys(
    vtkInformation* info, const std::string& name, const std::string& unit);
  VTK_WRAPEXCLUDE static bool GetCoordinateUnit(vtkInformation* info, std::string& unit);
  ///@}

  /// When true, mesh generation and reconstruction print no progress texts.
  static bool QUITE;

  /**
   * The piece of the visualization space that GenerateSpace builds and reconstructs: piece of
   * numberOfPieces (0 of 1, the whole space, by default). Unstructured outputs are split by the
   * cells of the first space grid, structured ones in slabs of their slowest axis; pieces
   * share their boundary points and, with ghostLevels 1, carry one layer of the neighbouring
   * pieces' cells marked as duplicates. Field data is the same in every piece.
   */
  void SetPiece(int piece, int numberOfPieces, int ghostLevels);
  /// The ghost levels of the last GenerateSpace output: 0 or 1.
  int GetOutputGhostLevels() const { return this->OutputIsPiece ? this->GhostLevels : 0; }
  /// Whether the last GenerateSpace built only its piece; when false, it built the whole space.
  bool GetOutputIsPiece() const { return this->OutputIsPiece; }

protected:
  vtkKORVADocumentBaseStructure();
  ~vtkKORVADocumentBaseStructure() override;

  vtkSmartPointer<vtkIntArray> NumberOfDimsInEachKORVADim;
  std::vector<vtkDataSet*> DataSetOfEachKORVADim;
  std::vector<std::vector<std::string>> NamesOfDimension;
  std::vector<std::vector<std::string>> UnitsOfDimension;
  std::vector<char> ActiveKORVADimsForSpace;
  std::vector<char> ActiveKORVADimForTime;
  std::vector<char> SpaceDimsOfLastMesh;
  int TimeStepsKORVADim;
  std::vector<double> TimeSteps;
  double TimeValue;
  std::vector<std::vector<double>> WeightsOfEachKORVADim;
  std::vector<std::array<double, 3>> PCoordsOfEachKORVADim;
  std::vector<vtkCell*> CellOfEachKORVADim;
  bool RegenerateMesh;
  vtkSmartPointer<vtkPoints> MeshPoints;
  vtkSmartPointer<vtkCellArray> MeshCells;
  vtkSmartPointer<vtkUnsignedCharArray> MeshCellTypes;
  bool UseInterpolation;
  bool ComputeDerivatives;
  bool ExpandFields;
  bool DoReconstruction;
  bool TimeActive;
  int NumberOfKORVADims;
  std::map<std::string, vtkSmartPointer<vtkDataArray>> PointFields;
  std::map<std::string, unsigned int> NumberOfModesOfPointData;
  std::vector<unsigned int> NumberOfModesOfPointDataByNumber;
  std::map<std::string, vtkSmartPointer<vtkDataArray>> DerivativeFields;
  std::map<std::string, vtkSmartPointer<vtkDataArray>> CellFields;
  std::map<std::string, unsigned int> NumberOfModesOfCellData;
  std::vector<unsigned int> NumberOfModesOfCellDataByNumber;
  int OutputType;
  int OutputTypeChoice;
  /// What a line grid is (see lineaxes.h), worked out once per grid version: the output type
  /// and the information pass ask it on every move.
  struct KeptLine
  {
    vtkMTimeType Time = 0;
    int Spacing = 0; ///< a korva::LineSpacing
    vtkSmartPointer<vtkDataSet> Line;
    bool Image = false;
  };
  mutable std::map<vtkDataSet*, KeptLine> StructuredLines;
  bool PointFoundFlag;
  bool CellFoundFlag;
  vtkSmartPointer<vtkIdList> PointIdOfEachKORVADim;
  vtkSmartPointer<vtkIdList> CellIdOfEachKORVADim;
  std::vector<std::vector<double>> MinOfDimension;
  std::vector<std::vector<double>> MaxOfDimension;
  std::vector<std::vector<double>> PosOfEachDimension;
  std::vector<std::vector<std::vector<vtkDataArray*>>> PointArraysOfEachKORVADim;
  std::vector<std::vector<std::vector<vtkDataArray*>>> CellArraysOfEachKORVADim;
  std::map<int, std::string> VisualizationSpaceArrayNames;

  ///@{
  /// The flat information arrays handed to the client.
  vtkSmartPointer<vtkStringArray> NamesDataInfo;
  vtkSmartPointer<vtkStringArray> UnitsDataInfo;
  vtkSmartPointer<vtkDoubleArray> MinRangeDataInfo;
  vtkSmartPointer<vtkDoubleArray> MaxRangeDataInfo;
  vtkSmartPointer<vtkDoubleArray> PosDataInfo;
  ///@}

  ///@{
  /// The pipeline passes of a subclass; each succeeds (returns 1) unless overridden.
  virtual int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*)
  {
    return 1;
  }
  virtual int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*)
  {
    return 1;
  }
  virtual int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*)
  {
    return 1;
  }
  virtual int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*)
  {
    return 1;
  }
  ///@}

  ///@{
  /// The piece of a data request: SetPiece with the piece, number of pieces and ghost levels
  /// that outInfo asks for (0 of 1 without ghosts when it names none).
  void SetPieceOfRequest(vtkInformation* outInfo);
  bool IsLaterPiece() const { return this->Piece > 0; }
  /// Puts result, the last GenerateSpace output, into output with its ghost levels. An output
  /// that has no split is held whole by the first process: the others leave theirs empty
  /// rather than hand out copies of the same data.
  void HandOutPiece(vtkDataObject* result, vtkDataObject* output) const;
  ///@}

  /// Make the per-KORVA-dim, per-field, per-mode caches of mode arrays all null.
  void ResetModeArrayCaches();

  /**
   * Enters the point (or cell) fields whose mode numbers were found, each with one more mode
   * than its highest number, so that every mode present is summed; a field whose numbers have
   * gaps gets one warning naming the missing modes (not repeated for the same gaps).
   */
  void SetFieldModes(bool points, const std::map<std::string, std::set<unsigned int>>& modes);

  /// After a pass ended by an exception: forget what it may have left half built (the product
  /// mesh cache) so that the next pass starts afresh, and put the last good output back.
  virtual void AbandonPass(vtkInformation* request, vtkInformationVector* outInfo);

  ///@{
  /// The output of the last successful data pass (a shallow copy): a failed data pass puts it
  /// back, so that an update that fails does not take away what the user had.
  void KeepAsLastGoodOutput(vtkDataObject* output);
  void RestoreLastGoodOutput(vtkDataObject* output);
  vtkSmartPointer<vtkDataObject> LastGoodOutput;
  ///@}

  /// Keeps the output's data object when it is of VTK type type, else sets a new one of that
  /// type, to which the last good output no longer applies; false when VTK has no such type.
  bool EnsureOutputObject(vtkInformation* outInfo, int type);

  ///@{
  /// Publishes on outInfo the time label, TIME_STEPS and TIME_RANGE of the time KORVA dim, its
  /// values computed once per time KORVA dim choice, or removes them when no KORVA dim is time;
  /// false when the time values cannot be computed.
  bool PublishTimeSteps(vtkInformation* outInfo);
  /// The time values of KORVA dim korvaDim's grid, in any order; false with an error when the
  /// grid cannot serve as time. The model alone knows none.
  virtual bool ComputeTimeSteps(int korvaDim, std::vector<double>& times);
  ///@}

  ///@{
  /// Flat views of the coordinates (KORVA dims in order, then their coordinates), shared by
  /// the information properties of the reader and of the reconstruction filter.
  int GetNumberOfCoordinates() const;
  void FillCoordinateTexts(vtkStringArray* array, bool names);
  void CopyCoordinateValues(vtkDoubleArray* array, const std::vector<std::vector<double>>& values);
  /// Stores a fixed position by flat index; false (with a warning) for a bad index or value.
  bool SetFlatPosition(vtkDoubleArray* positions, int index, double value);
  /// The positions last stored by SetFlatPosition or SetPosOfEachDimension, by flat index: the
  /// values asked for, where PosOfEachDimension holds those in use (the node taken when not
  /// interpolating).
  std::map<int, double> RequestedPositions;
  /// Flat index of coordinate dim of a KORVA dim.
  int FlatCoordinateIndex(int korvaDim, int dim) const;
  /// The position asked for along coordinate dim of a KORVA dim, where a pass starts from: the
  /// one in use when none was asked for since the file was read.
  double RequestedPosition(int korvaDim, int dim) const;
  ///@}

  /// Sets or clears the time flag of the KORVA dims listed under label (one coordinate only).
  void ApplyTimeStatus(const char* label, int status, const char* dimensionalityWarning);

  ///@{
  /// Space, time and fixed-value choices that arrive before the KORVA dims they name are known
  /// (a loaded state, a filter created with its properties) are kept until the subclass calls
  /// KORVADimsDescribed, which applies them (true when there were some); AwaitKORVADims starts
  /// keeping them again.
  void AwaitKORVADims() { this->AwaitingKORVADims = true; }
  bool KORVADimsDescribed();
  bool ChoicesArePending() const;
  ///@}

  /// Forget the published names, units and list names: the KORVA dims were described anew.
  void ForgetCoordinateTexts();

  /// The first KORVA dim from first on whose list name is name, or -1.
  int FindKORVADimByListName(const char* name, int first = 0);

  /// The output type after one more space grid of VTK type type (see ReadOutputType);
  /// the file-backed rule keeps poly data when an unstructured grid follows it.
  static int CombineOutputType(int current, int type, bool unstructuredAfterPolyData);

  /// The output type for space grids whose stored types give storedType: with the fastest exact
  /// choice, two or three one-coordinate lines (see lineaxes.h) give image data when all are
  /// evenly spaced, else quads (two) or a rectilinear grid (three). The grids must be loaded.
  int FastestOutputType(int storedType) const;

  /// Whether the fastest exact choice is in force, from the property or the setting.
  bool WantsFastestOutput() const;

  /// Hands the space lines to GenerateSpace as the structured grids of OutputType for the
  /// duration of the returned holder, which puts the stored grids back.
  std::shared_ptr<void> UseStructuredLines(const std::vector<int>& space);
  /// The structured form of the stored line grid (see lineaxes.h), built once per grid version.
  vtkDataSet* StructuredLine(vtkDataSet* grid, bool image);
  /// The kept facts of a grid as a line, worked out again only when the grid changed.
  KeptLine& LineFacts(vtkDataSet* grid) const;
  /// Whether the grid is a line, and an evenly spaced one (a korva::LineSpacing).
  int SpacingOfLine(vtkDataSet* grid) const;

private:
  vtkKORVADocumentBaseStructure(const vtkKORVADocumentBaseStructure&) = delete;
  void operator=(const vtkKORVADocumentBaseStructure&) = delete;

  void BuildVisualizationSpaceArrayNames();

  /// Where a fixed position was last found in the grid of its KORVA dim: a pass that changes
  /// neither the position nor the grid takes it from here instead of searching again.
  struct LocatedPosition
  {
    vtkDataSet* Grid = nullptr;
    unsigned long GridTime = 0;
    int Dims = 0;
    bool Interpolated = false;
    std::array<double, 3> Position{};
    std::array<double, 3> Used{};
    vtkIdType Point = -1;
    vtkIdType Cell = -1;
    std::array<double, 3> PCoords{};
    std::vector<double> Weights;
  };
  std::vector<LocatedPosition> LocatedPositions;

  bool LocateFixedAndTimePositions(vtkFieldData* fieldData);
  bool LocateFixedDimension(int korvaDim, vtkFieldData* fieldData);
  bool ReuseLocatedPosition(int korvaDim, int dims, const double x[3], vtkFieldData* fieldData);
  void AddFixedCoordinates(int korvaDim, int dims, const double used[3], vtkFieldData* fieldData);
  bool LocateTime(int korvaDim, vtkDataArray* timeArray);
  /// The cell of korvaDim's grid holding x (-1: none, or a grid without cells), its weights in
  /// the grid's weights; the search starts from the last pass's cell when fromLastCell is set.
  vtkIdType FindCellOfDim(
    int korvaDim, double x[3], double tol2, bool fromLastCell, int& subId, double pcoords[3]);
  void StoreLocatedCell(int korvaDim, vtkIdType cellId, const double pcoords[3]);
  vtkDataArray* ModeArray(
    bool points, unsigned int field, unsigned int mode, unsigned int korvaDim);
  vtkSmartPointer<vtkDataArray> NewFieldArray(bool points, unsigned int field, unsigned int modes,
    const std::string& name, const std::vector<int>& space, vtkDataArray* previous);
  void ReconstructFields(bool points, vtkIdList* ids, std::vector<int>& space,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  void OrderSpaceForSum(std::vector<int>& space) const;
  template <typename T>
  bool ModeFunctions(bool points, unsigned int field, unsigned int mode, bool expand,
    std::vector<const typename T::ValueType*>& functions);
  void BuildDerivatives(std::map<std::string, vtkSmartPointer<vtkDataArray>>::iterator field,
    unsigned int modes, unsigned int fieldNumber, vtkIdList* ids, const std::vector<int>& space,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights);
  /// Per mode, the gradients of the non-space functions at the located positions (empty for a
  /// mode that has none), indexed by KORVA dim.
  using ModeGradientTable = std::vector<std::vector<std::vector<double>>>;
  bool ModeGradients(unsigned int field, unsigned int mode, std::size_t components,
    std::vector<vtkCell*>* cells, std::vector<std::vector<double>>& gradients);
  template <typename T>
  void SumDerivativeModes(vtkIdList* ids, std::vector<int> space, unsigned int field, int onlyMode,
    std::vector<T*>& arrays, const ModeGradientTable& gradients, std::vector<vtkCell*>* cells,
    std::vector<std::vector<double>>* weights);
  /// Sets output to the sum of all modes (onlyMode < 0) or adds mode onlyMode to it.
  template <typename T>
  void SumModes(vtkIdList* ids, const std::vector<int>& space, unsigned int field, int onlyMode,
    T* output, bool points, std::vector<vtkCell*>* cells,
    std::vector<std::vector<double>>* weights);
  /// The modes of a field that enter its sum: all functions present, or expanded with ones.
  std::vector<unsigned int> SummedModes(bool points, unsigned int field, bool expand);
  /// The gathered factor matrices of the space dims in summing order for the given modes, all
  /// components (cached until the next read); false when too large for the matrix products.
  template <typename T>
  bool SpaceFactors(bool points, unsigned int field, const std::vector<int>& space,
    const std::vector<unsigned int>& modes, std::size_t components,
    korva::SeparableFactors<typename T::ValueType>& factors);
  void AttachFields(vtkDataSet* mesh);
  /// body over [0, count) in ranges, on the reconstruction's threads when there are several.
  /// A body that writes new memory, or reads an array, names how many bytes: it then takes one
  /// thread per 4 MiB, since starting threads (and page faults) cost more than a small array
  /// takes to go through.
  void ForEachInParallel(vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body,
    std::size_t bytesTouched = 0) const;
  /// korva::AllocateTuples, then the pages of a large array mapped on the reconstruction's
  /// threads before it is written.
  void AllocateMapped(vtkDataArray* array, vtkIdType tuples) const;
  /// The value ranges of an array just written, computed on the reconstruction's threads and
  /// cached where VTK's GetRange and GetFiniteRange find them (korva::StoreRanges).
  void StoreRanges(vtkDataArray* array) const;
  bool BuildProductMesh(const std::vector<int>& space);
  /// The first-grid cells and points of this piece of an unstructured output; alone: the
  /// grid is the only one in the space.
  void SplitFirstGrid(vtkDataSet* grid, bool alone);
  /// With ghost levels, the cells outside [first, last) that share a point with one inside.
  std::pair<std::size_t, std::size_t> WithGhostCells(
    vtkDataSet* grid, std::size_t first, std::size_t last);
  /// The ghost-type arrays of the cached product mesh on output, when it has ghosts.
  void AddGhostArrays(vtkDataSet* output) const;
  /// The product mesh of one space grid, this piece of its cells and their points only.
  bool ExtractFirstGridPiece(vtkUnstructuredGrid* grid);
  /// This piece of a structured output: its extent with and without ghost cells, and whether
  /// the output is built whole and cut to it once its fields are attached.
  struct StructuredPiece
  {
    int Extent[6] = { 0, -1, 0, -1, 0, -1 };
    int Owned[6] = { 0, -1, 0, -1, 0, -1 };
    bool CropLater = false;
  };
  /// Crops a structured output to this piece, or leaves piece to be cut once the fields are
  /// attached; false when it has no slab split.
  bool CropToPiece(vtkDataSet* mesh, const std::vector<int>& space, StructuredPiece& piece);
  /// The rows of the first summed factor that the tuples [begin, end) of mesh are, when they
  /// are whole rows.
  bool RowsOfRun(vtkDataSet* mesh, const std::vector<int>& space, bool points, vtkIdType begin,
    vtkIdType end, std::pair<std::size_t, std::size_t>& rows) const;
  /// Cuts a structured output to piece and marks the ghost cells outside its owned extent.
  void CropToExtent(vtkDataSet* mesh, StructuredPiece& piece) const;
  /// The rows of the first summed factor that this piece holds, of rows in all.
  std::pair<std::size_t, std::size_t> PieceRows(bool points, std::size_t rows) const;
  /// The number of output tuples of this piece for the space dims space (in any order).
  vtkIdType PieceTuples(bool points, const std::vector<int>& space) const;
  /// False, with one error naming the sizes, when this piece of the output would not fit in
  /// physical memory.
  bool OutputFitsInMemory(const std::vector<int>& space);
  /// Cuts the sizes of the space factors (in space order) down to this piece's.
  void CountPieceOnly(const std::vector<int>& space, std::vector<korva::FactorSize>& factors) const;
  /// An error (or a warning) the first time key comes up since the heavy data was loaded.
  void ReportOnce(const std::string& key, const std::string& text, bool warning = false);

  /// Problems already reported since the heavy data was last loaded.
  std::vector<std::string> Reported;
  /// Gaps in mode numbers already reported.
  std::set<std::string> ModeGapsReported;
  /// Mode arrays of another type than their field's output, converted to it (float arrays
  /// beside double ones, integer arrays); the caches point at these until the next read.
  std::vector<vtkSmartPointer<vtkDataArray>> ConvertedModeArrays;
  /// The value type of a field's output and mode arrays: float when all of its mode arrays are
  /// float, else double; with the number of components of its first mode array (lowest mode,
  /// then lowest KORVA dim), which is null when it has none.
  struct FieldLayout
  {
    vtkDataArray* First = nullptr;
    int Components = 0;
    bool Single = false;
  };
  FieldLayout LayoutOfField(bool points, unsigned int field, unsigned int modes);
  /// Puts every mode array of the field that is not of type (VTK_FLOAT or VTK_DOUBLE) in the
  /// caches as a converted copy.
  void ConvertModeArrays(bool points, unsigned int field, unsigned int modes, int type);
  /// The cached product mesh as a grid, shallow-copied into every unstructured output.
  vtkSmartPointer<vtkUnstructuredGrid> MeshGrid;
  /// Space factors gathered as matrices; dropped with the mode-array caches.
  std::shared_ptr<korva::FactorCache> Factors;

  int Piece = 0;
  int NumberOfPieces = 1;
  int GhostLevels = 0;
  /// The first-grid cells this piece owns, and per first-grid point of the piece's rows
  /// whether an owned cell uses it; the cells and points outside are ghosts.
  std::pair<std::size_t, std::size_t> OwnedCells{ 0, static_cast<std::size_t>(-1) };
  std::vector<char> OwnedPoints;
  /// Ghost types of the cached product mesh's points and cells (null without ghosts).
  vtkSmartPointer<vtkUnsignedCharArray> MeshPointGhosts;
  vtkSmartPointer<vtkUnsignedCharArray> MeshCellGhosts;
  bool OutputIsPiece = false;
  /// Rows [first, second) of the first summed factor held by this piece, for point and cell
  /// sums; second = -1: all of them.
  std::pair<std::size_t, std::size_t> PointRows{ 0, static_cast<std::size_t>(-1) };
  std::pair<std::size_t, std::size_t> CellRows{ 0, static_cast<std::size_t>(-1) };
  /// The first-grid cells, owned cells and ghost levels of the cached product mesh, so that
  /// another piece rebuilds it.
  std::array<std::size_t, 5> PieceOfLastMesh{ 0, static_cast<std::size_t>(-1), 0,
    static_cast<std::size_t>(-1), 0 };
  std::array<std::size_t, 5> PieceOfMesh() const;

  /// A space or time choice by list name, kept until the KORVA dims are known.
  struct PendingStatus
  {
    std::string Name;
    int Status;
    bool Time;
    std::string TimeWarning;
  };
  bool AwaitingKORVADims = false;
  std::vector<PendingStatus> PendingStatuses;
  std::map<int, double> PendingPositions;
  void KeepPendingStatus(const char* name, int status, const char* timeWarning);
};

/// Keep t unless a value closer than 1e-15 is among the first count entries of times.
KORVAREADER_EXPORT void addtime(std::vector<double>& times, const double& t, unsigned& count);

/// Append t to times unless a value closer than 1e-15 is already among them.
KORVAREADER_EXPORT void AddDistinctTime(std::vector<double>& times, double t);

#endif
