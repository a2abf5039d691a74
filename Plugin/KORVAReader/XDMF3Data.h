/**
 * @class   XDMF3Data
 * @brief   data-access back end over the Xdmf3 library
 *
 * KORVA dims are numbered by grid kind (unstructured, rectilinear,
 * curvilinear, regular, in file order within a kind), then the grids of each
 * grid collection in the same order. Grid records are computed on demand and
 * cached; heavy data is read only by ReadGridData, through the array
 * selections, so switched-off arrays are never read, but for the small
 * datasets the checks before the parse read ahead (KeepReadAhead), which the
 * first run of reads takes instead of reading them again.
 */

#ifndef XDMF3Data_h
#define XDMF3Data_h

#include "FileDataAbstract.h"

#include "vtkSmartPointer.h"
#include "vtkXdmf3ArraySelection.h" // for members

#include <boost/shared_ptr.hpp> // the Xdmf3 interface hands out Boost shared pointers

#include <memory>
#include <string>

class XdmfCoreReader;
class XdmfDomain;
class XdmfGrid;

class XDMF3Data : public FileDataAbstract
{
  class HeavyFiles;

public:
  XDMF3Data();
  ~XDMF3Data() override;

  /// False when the Xdmf3 parser refuses the file; GetParseError then says why.
  bool OpenFile(const char* fileName) override;
  /// The parser's reason for the last refusal, empty after a parse that succeeded.
  const std::string& GetParseError() const { return this->ParseError; }
  bool SetActiveDomain(const char* domainName) override;
  bool PrepareGrids() override;
  bool GridsPrepared() const override;
  int GetNumberOfGrids() override;
  vtkDataSet* ReadGridData(int grid, int stride[3], int extents[6]) override;
  std::shared_ptr<void> KeepHeavyFilesOpen() override;
  void KeepReadAhead(std::shared_ptr<korva::HDF5Prereads> values) override;
  void ForceUpdate() override;
  int GetOutputDataType() override;
  GridInfo GetGridInfo(int grid) override;
  int GetNumberOfArrays() override;
  ArrayInfo GetArrayInfo(int index) override;

  int GetNumberOfPointArrays() override;
  void SetPointArrayStatus(const char* name, int status) override;
  bool GetPointArrayStatus(const char* name) override;
  const char* GetPointArrayName(int index) override;

  int GetNumberOfCellArrays() override;
  void SetCellArrayStatus(const char* name, int status) override;
  bool GetCellArrayStatus(const char* name) override;
  const char* GetCellArrayName(int index) override;

private:
  void InventoryArrays();
  void ClearCaches();
  bool IsValidGridIndex(int grid) const;
  void ComputeRecord(int grid, GridInfo& record);
  template <typename Output, typename Grid>
  vtkSmartPointer<vtkDataSet> Convert(Grid* grid, HeavyFiles& files);

  boost::shared_ptr<XdmfCoreReader> Reader;
  std::string ParseError;
  boost::shared_ptr<XdmfDomain> Domain;
  std::vector<boost::shared_ptr<XdmfGrid>> Grids;
  std::vector<vtkSmartPointer<vtkDataSet>> DataSets;
  std::vector<GridInfo> Records;
  std::vector<bool> RecordComputed;
  vtkXdmf3ArraySelection FieldArrays;
  vtkXdmf3ArraySelection CellArrays;
  vtkXdmf3ArraySelection PointArrays;
  std::weak_ptr<HeavyFiles> FilesKeptOpen;
  std::shared_ptr<korva::HDF5Prereads> ReadAhead;
};

#endif
