/**
 * @class   vtkKORVAReader
 * @brief   the KORVA file reader that ParaView's panel and Python talk to
 *
 * Adds to the document what the property panel needs: the point and cell
 * array lists with their selection, flat information arrays describing every
 * coordinate (names, units, ranges, fixed positions), fixed positions by
 * index or by name, the choice of the time KORVA dim, a refresh command and
 * the file probe.
 *
 * A file with many modes would flood the panel with one array per field and
 * mode: above GUIMaxNbModes modes in all (point and cell fields counted
 * apart) the arrays are listed one entry per field, "U (12)", and selected
 * field by field.
 */

#ifndef vtkKORVAReader_h
#define vtkKORVAReader_h

#include "KORVAReaderModule.h" // for export macro
#include "vtkKORVADocument.h"

#include <map>    // for members
#include <string> // for members
#include <vector> // for members

class vtkDoubleArray;
class vtkStringArray;

class KORVAREADER_EXPORT vtkKORVAReader : public vtkKORVADocument
{
public:
  static vtkKORVAReader* New();
  vtkTypeMacro(vtkKORVAReader, vtkKORVADocument);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  void SetFileName(const char* name) override;
  bool PrepareDocument() override;

  /// The number of coordinates of each KORVA dim (the model's own array).
  vtkIntArray* GetKORVADimsDataInfo();

  ///@{
  /// Fixed position of a coordinate by flat index, or by name (the last coordinate of that name).
  void SetKORVADimsPosDataInfo(int index, double value);
  void SetKORVADimsPosDataInfoByName(const char* name, double value);
  ///@}

  /// Choose the time KORVA dim by its list name; only one-coordinate KORVA dims can be time.
  void SetVisualizationTimeStatus(const char* label, int status);

  ///@{
  /// Point arrays: one per mode, or one per field above GUIMaxNbModes.
  int GetNumberOfPointArrays();
  const char* GetPointArrayName(int index);
  int GetPointArrayStatus(const char* label);
  void SetPointArrayStatus(const char* label, int status);
  ///@}

  ///@{
  /// Cell arrays: one per mode, or one per field above GUIMaxNbModes.
  int GetNumberOfCellArrays();
  const char* GetCellArrayName(int index);
  int GetCellArrayStatus(const char* label);
  void SetCellArrayStatus(const char* label, int status);
  ///@}

  /// Forget everything read and read the file again (the panel's "Refresh" button).
  void SetRefresh(bool refresh);

  ///@{
  /// Threshold of the per-field listing, taken from the settings at construction.
  vtkSetMacro(GUIMaxNbModes, unsigned int);
  vtkGetMacro(GUIMaxNbModes, unsigned int);
  ///@}

  ///@{
  /// Stored for the client panel, which pushes fixed values at once when it is on.
  vtkSetMacro(ContinuousUpdate, bool);
  vtkGetMacro(ContinuousUpdate, bool);
  vtkBooleanMacro(ContinuousUpdate, bool);
  ///@}

  /// 1 when the file's first XML element is "Xdmf"; reads no further than that element.
  int CanReadFile(const char* fileName);

protected:
  vtkKORVAReader();
  ~vtkKORVAReader() override;

  unsigned int GUIMaxNbModes;
  bool ContinuousUpdate;
  bool PointArraysPerMode;
  bool CellArraysPerMode;
  std::map<std::string, bool> PointFieldStatus;
  std::map<std::string, bool> CellFieldStatus;
  // The names as listed, in natural order: "U_2" before "U_10".
  std::vector<std::string> PointArrayListing;
  std::vector<std::string> CellArrayListing;

private:
  vtkKORVAReader(const vtkKORVAReader&) = delete;
  void operator=(const vtkKORVAReader&) = delete;

  void ForgetFieldListing();

  ///@{
  /// The listing of point (points = true) or cell arrays, shared by the two sets of methods.
  int CountArrays(bool points);
  void ListArrays(bool points);
  const char* ArrayName(bool points, int index);
  int ArrayStatus(bool points, const char* label);
  void SetArrayStatus(bool points, const char* label, int status);
  ///@}
};

#endif
