/**
 * @class   vtkTransformFilterWithAxis
 * @brief   transform filter that also transforms the axis annotations of its input
 *
 * The geometry is transformed as VTK's transform filter does it (image data and rectilinear
 * grids become structured grids). In the same pass the field data receives the axis titles and
 * units, the transformed axis bases, the oriented bounding box in that basis and the label
 * ranges, so that axes drawn around the result keep showing the values the coordinates had
 * before the transformation.
 */

#ifndef vtkTransformFilterWithAxis_h
#define vtkTransformFilterWithAxis_h

#include "TransformWithAxisModule.h" // for export macro
#include "vtkPointSetAlgorithm.h"

#include <string> // for the axis titles

class vtkAbstractTransform;
class vtkFieldData;
class vtkLinearTransform;
class vtkPointSet;

class TRANSFORMWITHAXIS_EXPORT vtkTransformFilterWithAxis : public vtkPointSetAlgorithm
{
public:
  static vtkTransformFilterWithAxis* New();
  vtkTypeMacro(vtkTransformFilterWithAxis, vtkPointSetAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  /// Includes the modification time of the transform.
  vtkMTimeType GetMTime() override;

  ///@{
  /// The transformation applied. Default none.
  virtual void SetTransform(vtkAbstractTransform*);
  vtkGetObjectMacro(Transform, vtkAbstractTransform);
  ///@}

  ///@{
  /// Rewrite the axis bases and the oriented bounding box. Default on.
  vtkSetMacro(MoveRotateScaleAxis, int);
  vtkGetMacro(MoveRotateScaleAxis, int);
  vtkBooleanMacro(MoveRotateScaleAxis, int);
  ///@}

  ///@{
  /// Publish the label ranges of the input. Default on.
  vtkSetMacro(LabelRange, int);
  vtkGetMacro(LabelRange, int);
  vtkBooleanMacro(LabelRange, int);
  ///@}

  ///@{
  /// Axis titles and units to publish; null counts as empty. Default empty.
  void SetTitleNameX(const char* text) { this->SetText(this->TitleName[0], text); }
  void SetTitleNameY(const char* text) { this->SetText(this->TitleName[1], text); }
  void SetTitleNameZ(const char* text) { this->SetText(this->TitleName[2], text); }
  void SetUnitNameX(const char* text) { this->SetText(this->UnitName[0], text); }
  void SetUnitNameY(const char* text) { this->SetText(this->UnitName[1], text); }
  void SetUnitNameZ(const char* text) { this->SetText(this->UnitName[2], text); }
  ///@}

protected:
  vtkTransformFilterWithAxis();
  ~vtkTransformFilterWithAxis() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  /// Points, point and cell attributes of the output from those of the input.
  void TransformGeometry(vtkPointSet* input, vtkPointSet* output);
  /// Titles, bases, bounding box and label ranges in the output's field data; bounds are
  /// those of the whole data set, over all processes.
  void AnnotateAxes(vtkPointSet* input, const double bounds[6], vtkFieldData* outFD);
  void AddTitles(vtkFieldData* outFD);
  void AddBasesAndBox(
    vtkFieldData* inFD, const double bounds[6], vtkLinearTransform* linear, vtkFieldData* outFD);
  void AddLabelRanges(vtkFieldData* inFD, const double bounds[6], vtkFieldData* outFD);

  void SetText(std::string& member, const char* text);

  vtkAbstractTransform* Transform;
  int MoveRotateScaleAxis;
  int LabelRange;
  std::string TitleName[3];
  std::string UnitName[3];

private:
  vtkTransformFilterWithAxis(const vtkTransformFilterWithAxis&) = delete;
  void operator=(const vtkTransformFilterWithAxis&) = delete;
};

#endif
