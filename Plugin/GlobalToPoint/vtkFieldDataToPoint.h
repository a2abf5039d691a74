/**
 * @class   vtkFieldDataToPoint
 * @brief   one point made of three field-data values, carrying the other global values
 *
 * Three arrays of the input's field data, chosen by name or by index, give the x, y and z of
 * one point (z is 0 for 2-D points). The output is an unstructured grid holding that point as
 * a vertex; the field-data arrays become its point data, and optionally the input's fields
 * probed at the point are added. A series of such points traces a path in a space of global
 * values, such as the fixed coordinates of a reconstruction.
 */

#ifndef vtkFieldDataToPoint_h
#define vtkFieldDataToPoint_h

#include "GlobalToPointModule.h" // for export macro
#include "vtkPointSetAlgorithm.h"

class vtkDataArray;
class vtkDataSet;
class vtkFieldData;
class vtkUnstructuredGrid;

class GLOBALTOPOINT_EXPORT vtkFieldDataToPoint : public vtkPointSetAlgorithm
{
public:
  static vtkFieldDataToPoint* New();
  vtkTypeMacro(vtkFieldDataToPoint, vtkPointSetAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  ///@{
  /// Names of the field-data arrays giving x, y and z. Default none.
  vtkSetStringMacro(XColumn);
  vtkGetStringMacro(XColumn);
  vtkSetStringMacro(YColumn);
  vtkGetStringMacro(YColumn);
  vtkSetStringMacro(ZColumn);
  vtkGetStringMacro(ZColumn);
  ///@}

  ///@{
  /// Array indices used when the X and Y names are not both set. Default -1 (none).
  vtkSetClampMacro(XColumnIndex, int, 0, VTK_INT_MAX);
  vtkGetMacro(XColumnIndex, int);
  vtkSetClampMacro(YColumnIndex, int, 0, VTK_INT_MAX);
  vtkGetMacro(YColumnIndex, int);
  vtkSetClampMacro(ZColumnIndex, int, 0, VTK_INT_MAX);
  vtkGetMacro(ZColumnIndex, int);
  ///@}

  ///@{
  /// Component read from each coordinate array. Default 0.
  vtkSetClampMacro(XComponent, int, 0, VTK_INT_MAX);
  vtkGetMacro(XComponent, int);
  vtkSetClampMacro(YComponent, int, 0, VTK_INT_MAX);
  vtkGetMacro(YComponent, int);
  vtkSetClampMacro(ZComponent, int, 0, VTK_INT_MAX);
  vtkGetMacro(ZComponent, int);
  ///@}

  ///@{
  /// z is 0 and no Z array is needed. Default off.
  vtkSetMacro(Create2DPoints, bool);
  vtkGetMacro(Create2DPoints, bool);
  vtkBooleanMacro(Create2DPoints, bool);
  ///@}

  ///@{
  /// Keep the coordinate arrays among the output's point data. Default off.
  vtkSetMacro(PreserveCoordinateAsDataArrays, bool);
  vtkGetMacro(PreserveCoordinateAsDataArrays, bool);
  vtkBooleanMacro(PreserveCoordinateAsDataArrays, bool);
  ///@}

  ///@{
  /// Probe the input at the new point. Default on.
  vtkSetMacro(ExtractFields, bool);
  vtkGetMacro(ExtractFields, bool);
  vtkBooleanMacro(ExtractFields, bool);
  ///@}

protected:
  vtkFieldDataToPoint();
  ~vtkFieldDataToPoint() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  char* XColumn;
  char* YColumn;
  char* ZColumn;
  int XColumnIndex;
  int YColumnIndex;
  int ZColumnIndex;
  int XComponent;
  int YComponent;
  int ZComponent;
  bool Create2DPoints;
  bool PreserveCoordinateAsDataArrays;
  bool ExtractFields;

private:
  vtkFieldDataToPoint(const vtkFieldDataToPoint&) = delete;
  void operator=(const vtkFieldDataToPoint&) = delete;

  /// Looks up the X, Y and Z arrays by name or index; missing ones are null.
  void FindCoordinateArrays(vtkFieldData* fieldData, vtkDataArray* arrays[3]);
  /// Builds the points and the cell; false (with an error) when a coordinate cannot be read.
  bool BuildPoints(vtkDataArray* arrays[3], vtkUnstructuredGrid* output);
  void CopyFieldData(vtkFieldData* fieldData, vtkDataArray* arrays[3], vtkUnstructuredGrid* output);
  /// Adds the input's fields at the point; true when the point lies inside the input.
  bool ProbeInput(vtkDataSet* input, vtkUnstructuredGrid* output);
  /// The serial algorithm on this process's piece; probed tells whether the piece held the point.
  int MakePoint(vtkDataSet* input, vtkUnstructuredGrid* output, bool& probed);
  /// Under MPI, leaves the one point on the first process, with the fields of the piece that
  /// held it, and empty outputs on the others.
  void KeepOnFirstProcess(vtkUnstructuredGrid* output, bool probed);
};

#endif
