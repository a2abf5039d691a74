/**
 * @class   XDMF2Data
 * @brief   data-access back end over the Xdmf2 library, for files of the older format version
 *
 * KORVA dim k is the top-level grid named "PGD" followed by k + 1, whatever
 * its position in the file. The arrays that define the fields are those of
 * the first KORVA dim's grid; stride and extents of a heavy-data read are
 * honoured for structured grids. Array statuses live in the active
 * vtkXdmfDomain of the parsed document.
 *
 * A domain whose top-level grids are not exactly PGD1 to PGDn is refused by
 * SetActiveDomain with an error naming the offending grid, because the
 * document numbers KORVA dims by grid count while only PGD-named grids can
 * be described.
 *
 * Structured grids (regular, rectilinear, curvilinear) are read by
 * XDMF2StructuredReader, never by VTK's Xdmf2 heavy-data reader, which frees
 * inline (XML) attributes of such grids twice; other grids go through VTK's
 * reader.
 */

#ifndef XDMF2Data_h
#define XDMF2Data_h

#include "FileDataAbstract.h"

#include "vtkABINamespace.h"
#include "vtkSmartPointer.h"

#include <string>
#include <vector>

VTK_ABI_NAMESPACE_BEGIN
class vtkXdmfDocument;
class vtkXdmfDomain;
class vtkXdmfArraySelection;
VTK_ABI_NAMESPACE_END
namespace xdmf2
{
class XdmfGrid;
}

class XDMF2Data : public FileDataAbstract
{
public:
  XDMF2Data();
  ~XDMF2Data() override;

  bool OpenFile(const char* fileName) override;
  bool SetActiveDomain(const char* domainName) override;
  bool PrepareGrids() override;
  bool GridsPrepared() const override;
  int GetNumberOfGrids() override;
  vtkDataSet* ReadGridData(int grid, int stride[3], int extents[6]) override;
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
  vtkXdmfDomain* ActiveDomain() const;
  vtkXdmfArraySelection* PointSelection() const;
  vtkXdmfArraySelection* CellSelection() const;
  bool CheckGridNames(vtkXdmfDomain* domain) const;
  bool IsValidGridIndex(int grid) const;
  vtkSmartPointer<vtkDataSet> ReadWithHeavyDataReader(xdmf2::XdmfGrid* grid);

  vtkXdmfDocument* Document;
  std::vector<xdmf2::XdmfGrid*> Grids;
  std::vector<vtkSmartPointer<vtkDataSet>> DataSets;
  vtkXdmfDomain* PreparedDomain = nullptr;
  std::string FileName;
};

#endif
