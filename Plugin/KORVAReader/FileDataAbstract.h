/**
 * @class   FileDataAbstract
 * @brief   data-access interface between the KORVA document and an XDMF library
 *
 * The document never talks to an XDMF library itself: it parses a file,
 * enumerates its grids (one grid per KORVA dim), describes their coordinates,
 * lists the mode arrays, keeps the array selection and reads heavy data
 * through this interface. XDMF3Data implements it over the Xdmf3 library.
 */

#ifndef FileDataAbstract_h
#define FileDataAbstract_h

#include <memory>
#include <string>
#include <vector>

class vtkDataSet;

namespace korva
{
class HDF5Prereads;
}

/// Description of one grid (one KORVA dim) of a file.
struct GridInfo
{
  std::string Name;
  /// VTK data-object type: 2 structured, 3 rectilinear, 4 unstructured, 10 uniform grid.
  int DataType = -1;
  /// Number of coordinates of the KORVA dim (0 to 3); 0 also means "not computed yet".
  int NumberOfDims = 0;
  std::vector<std::string> DimNames;
  std::vector<std::string> DimUnits;
  std::vector<double> Min;
  std::vector<double> Max;
  ///@{
  /// Uniform grids only, per coordinate (coordinate 0 is the X axis).
  double Origin[3] = { 0.0, 0.0, 0.0 };
  double Spacing[3] = { 1.0, 1.0, 1.0 };
  ///@}
  /// Uniform and rectilinear grids: number of points along each coordinate, minus one.
  int LastIndex[3] = { 0, 0, 0 };
};

/// Name and centre of one array that may carry a mode.
struct ArrayInfo
{
  std::string Name;
  /// 104 for a point (node) array, 101 for a cell array.
  int Center = 0;
};

class FileDataAbstract
{
public:
  static constexpr int PointCenter = 104;
  static constexpr int CellCenter = 101;

  FileDataAbstract() = default;
  virtual ~FileDataAbstract() = default;
  FileDataAbstract(const FileDataAbstract&) = delete;
  FileDataAbstract& operator=(const FileDataAbstract&) = delete;

  /// Parse the file once; false when this back end cannot read it.
  virtual bool OpenFile(const char* fileName) = 0;
  /// False when the file has no such domain.
  virtual bool SetActiveDomain(const char* domainName) = 0;
  /// True exactly when the per-grid caches were (re)built by this call.
  virtual bool PrepareGrids() = 0;
  /// True when PrepareGrids has nothing to (re)build for the parsed file and active domain.
  virtual bool GridsPrepared() const = 0;
  virtual int GetNumberOfGrids() = 0;
  /// The grid's mesh and selected arrays; kept alive by the back end. Null on failure.
  virtual vtkDataSet* ReadGridData(int grid, int stride[3], int extents[6]) = 0;
  /// While the returned object lives, the heavy-data files read stay open, so that reading
  /// several grids opens each file once; null where the back end has nothing to keep.
  virtual std::shared_ptr<void> KeepHeavyFilesOpen() { return nullptr; }
  /// Datasets read ahead of the file just parsed, for the next run of reads to take before it
  /// reads them again; dropped by back ends that do not read HDF5 themselves.
  virtual void KeepReadAhead(std::shared_ptr<korva::HDF5Prereads>) {}
  /// Forget everything read: the next OpenFile parses again.
  virtual void ForceUpdate() = 0;
  /// 13 (multiblock) for several grids, else the single grid's type.
  virtual int GetOutputDataType() = 0;
  virtual GridInfo GetGridInfo(int grid) = 0;
  virtual int GetNumberOfArrays() = 0;
  virtual ArrayInfo GetArrayInfo(int index) = 0;

  ///@{
  /// Selection of point arrays; an unknown name counts as selected.
  virtual int GetNumberOfPointArrays() = 0;
  virtual void SetPointArrayStatus(const char* name, int status) = 0;
  virtual bool GetPointArrayStatus(const char* name) = 0;
  virtual const char* GetPointArrayName(int index) = 0;
  ///@}

  ///@{
  /// Selection of cell arrays; an unknown name counts as selected.
  virtual int GetNumberOfCellArrays() = 0;
  virtual void SetCellArrayStatus(const char* name, int status) = 0;
  virtual bool GetCellArrayStatus(const char* name) = 0;
  virtual const char* GetCellArrayName(int index) = 0;
  ///@}

  /// The heavy data must be read again before the next output.
  bool HeavyDataModified = true;
  /// Number of domain (re)initialisations; counted by back ends that have several domains.
  int DomainInitializations = 0;
  bool FileParsed = false;
  /// Number of grids the caches were sized for.
  int NumberOfGrids = 0;
  /// The file's XML with its references resolved, which OpenFile parses instead of the file;
  /// null for a file without references.
  std::shared_ptr<const std::string> LightData;
};

#endif
