/*
 * Applies a transform to the points, vectors and normals of a data set and writes field-data
 * arrays that describe its axes. RequestData turns images and rectilinear grids into point sets,
 * reduces the point bounds over all processes, lets TransformGeometry move the local piece and
 * then has AnnotateAxes add titles, bases, box and label ranges. The annotations are computed from
 * the input's field data and the bounds before the transform, and written over the copies already
 * passed to the output. That is why the field data must be passed first.
 */
#include "vtkTransformFilterWithAxis.h"

#include "korvaguard.h"
#include "vtkAbstractTransform.h"
#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkImageDataToPointSet.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkKORVADocumentBaseStructure.h"
#include "vtkLinearTransform.h"
#include "vtkMath.h"
#include "vtkMultiProcessController.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkRectilinearGridToPointSet.h"
#include "vtkSmartPointer.h"
#include "vtkStringArray.h"
#include "vtkStructuredGrid.h"
#include "vtkUnsignedCharArray.h"

#include <algorithm>

namespace
{
const char* const AxisLetter[3] = { "X", "Y", "Z" };

// Builds the per-axis array names, so prefix "AxisBaseFor" and axis 0 give "AxisBaseForX"; axis
// must be 0, 1 or 2.
std::string AxisName(const char* prefix, int axis)
{
  return std::string(prefix) + AxisLetter[axis];
}

/// A new float array of the input's name and width, for transformed vectors or normals.
vtkSmartPointer<vtkFloatArray> NewLike(vtkDataArray* input)
{
  auto result = vtkSmartPointer<vtkFloatArray>::New();
  // The width is fixed at three, as vectors and normals have three components.
  result->SetNumberOfComponents(3);
  result->SetName(input->GetName());
  // Allocate reserves room but leaves the array with no tuples. The transforms append their
  // results, so setting the size here would leave unset tuples in front of them.
  result->Allocate(3 * input->GetNumberOfTuples());
  return result;
}

/// First tuple of a field-data array of the given width, when it has one.
bool FirstTuple(vtkFieldData* fd, const std::string& name, int width, double* tuple)
{
  vtkDataArray* array = fd->GetArray(name.c_str());
  // An array of another width counts as absent, since GetTuple writes as many values as the array
  // has components and tuple has room for width only.
  if (!array || array->GetNumberOfComponents() != width || array->GetNumberOfTuples() < 1)
  {
    return false;
  }
  array->GetTuple(0, tuple);
  return true;
}

// Stores the values as one tuple in single precision. AddArray replaces an array of the same name,
// which is how an annotation passed from the input gets overwritten.
void AddFloatTuple(vtkFieldData* fd, const std::string& name, int width, const double* tuple)
{
  vtkNew<vtkFloatArray> array;
  array->SetName(name.c_str());
  array->SetNumberOfComponents(width);
  array->SetNumberOfTuples(1);
  for (int k = 0; k < width; ++k)
  {
    array->SetValue(k, static_cast<float>(tuple[k]));
  }
  fd->AddArray(array);
}

/// The bounds of the points of every process's piece: the axis annotations describe the whole
/// data set, not the piece at hand. An empty piece leaves the bounds of the others.
void GlobalPointBounds(vtkPointSet* input, double bounds[6])
{
  // These starting values are neutral for the minimum and maximum below. A process without points
  // sends them unchanged and does not disturb the result; if no process has points, low stays
  // above high.
  double low[3] = { VTK_DOUBLE_MAX, VTK_DOUBLE_MAX, VTK_DOUBLE_MAX };
  double high[3] = { -VTK_DOUBLE_MAX, -VTK_DOUBLE_MAX, -VTK_DOUBLE_MAX };
  if (input->GetPoints() && input->GetNumberOfPoints() > 0)
  {
    double local[6];
    input->GetPoints()->GetBounds(local);
    for (int axis = 0; axis < 3; ++axis)
    {
      low[axis] = local[2 * axis];
      high[axis] = local[2 * axis + 1];
    }
  }
  auto* controller = vtkMultiProcessController::GetGlobalController();
  if (controller && controller->GetNumberOfProcesses() > 1)
  {
    // The reduction reads from copies, because low and high receive its result.
    double localLow[3] = { low[0], low[1], low[2] };
    double localHigh[3] = { high[0], high[1], high[2] };
    controller->AllReduce(localLow, low, 3, vtkCommunicator::MIN_OP);
    controller->AllReduce(localHigh, high, 3, vtkCommunicator::MAX_OP);
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    bounds[2 * axis] = low[axis];
    bounds[2 * axis + 1] = high[axis];
  }
}
}

vtkStandardNewMacro(vtkTransformFilterWithAxis);

vtkTypeBool vtkTransformFilterWithAxis::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

// Both switches start on, so bases, box and label ranges are written unless they are turned off.
vtkTransformFilterWithAxis::vtkTransformFilterWithAxis()
  : Transform(nullptr)
  , MoveRotateScaleAxis(1)
  , LabelRange(1)
{
}

vtkTransformFilterWithAxis::~vtkTransformFilterWithAxis()
{
  // Setting null releases the reference that the setter took on the transform.
  this->SetTransform(nullptr);
}

vtkCxxSetObjectMacro(vtkTransformFilterWithAxis, Transform, vtkAbstractTransform);

// A null text is stored as an empty one, and the filter is marked modified only when the text
// differs, so setting the same title again causes no new pass.
void vtkTransformFilterWithAxis::SetText(std::string& member, const char* text)
{
  const std::string value = text ? text : "";
  if (member != value)
  {
    member = value;
    this->Modified();
  }
}

vtkMTimeType vtkTransformFilterWithAxis::GetMTime()
{
  vtkMTimeType mTime = this->Superclass::GetMTime();
  if (this->Transform)
  {
    // The transform can be edited without a call on this filter; taking the later of the two times
    // makes such an edit cause a new pass.
    mTime = std::max(mTime, this->Transform->GetMTime());
  }
  return mTime;
}

int vtkTransformFilterWithAxis::FillInputPortInformation(int port, vtkInformation* info)
{
  if (!this->Superclass::FillInputPortInformation(port, info))
  {
    return 0;
  }
  // Append adds to the types the superclass accepts, where Set would replace them.
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkRectilinearGrid");
  return 1;
}

int vtkTransformFilterWithAxis::RequestDataObject(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // Image data and rectilinear grids cannot hold transformed points: they become structured grids.
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  if (vtkImageData::SafeDownCast(input) || vtkRectilinearGrid::SafeDownCast(input))
  {
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    // An output that is already a structured grid is kept, so a new object is made only when the
    // type has to change.
    if (!vtkStructuredGrid::GetData(outInfo))
    {
      vtkNew<vtkStructuredGrid> output;
      outInfo->Set(vtkDataObject::DATA_OBJECT(), output);
    }
    return 1;
  }
  return this->Superclass::RequestDataObject(request, inputVector, outputVector);
}

int vtkTransformFilterWithAxis::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* inObject = vtkDataObject::GetData(inputVector[0], 0);
  vtkSmartPointer<vtkPointSet> input = vtkPointSet::SafeDownCast(inObject);
  if (auto image = vtkImageData::SafeDownCast(inObject))
  {
    vtkNew<vtkImageDataToPointSet> convert;
    convert->SetInputData(image);
    convert->Update();
    // The smart pointer keeps the converted points alive after the local converter is destroyed at
    // the end of this block.
    input = convert->GetOutput();
  }
  else if (auto grid = vtkRectilinearGrid::SafeDownCast(inObject))
  {
    vtkNew<vtkRectilinearGridToPointSet> convert;
    convert->SetInputData(grid);
    convert->Update();
    input = convert->GetOutput();
  }
  if (input && input != inObject)
  {
    input->SetFieldData(
      inObject->GetFieldData()); // the converted copy keeps the original field data
  }
  vtkPointSet* output = vtkPointSet::GetData(outputVector, 0);
  if (!input || !output)
  {
    vtkErrorMacro("Invalid or missing input");
    return 0;
  }

  // Gives the output the input's topology along with its points; TransformGeometry later replaces
  // the points only.
  output->CopyStructure(input);
  if (!this->Transform)
  {
    vtkErrorMacro("No transform defined!");
    return 1;
  }
  // Every process takes part in the reduction, an empty piece too.
  double bounds[6];
  GlobalPointBounds(input, bounds);
  if (!input->GetPoints() || input->GetNumberOfPoints() == 0)
  {
    // Under MPI a process may hold no part of a non-empty data set; its empty piece still
    // carries the axis annotations of the whole.
    if (bounds[0] > bounds[1])
    {
      vtkErrorMacro("No input data");
      return 1;
    }
  }
  else
  {
    this->TransformGeometry(input, output);
  }
  if (input->GetFieldData())
  {
    if (!output->GetFieldData())
    {
      vtkNew<vtkFieldData> fd;
      output->SetFieldData(fd);
    }
    // Passed before the annotation, so that new arrays replace the input's of the same name and
    // all others go through unchanged.
    output->GetFieldData()->PassData(input->GetFieldData());
    this->AnnotateAxes(input, bounds, output->GetFieldData());
  }
  return 1;
}

void vtkTransformFilterWithAxis::TransformGeometry(vtkPointSet* input, vtkPointSet* output)
{
  vtkPoints* inPts = input->GetPoints();
  vtkPointData* inPD = input->GetPointData();
  vtkCellData* inCD = input->GetCellData();
  vtkDataArray* inVectors = inPD->GetVectors();
  vtkDataArray* inNormals = inPD->GetNormals();
  vtkDataArray* inCellVectors = inCD->GetVectors();
  vtkDataArray* inCellNormals = inCD->GetNormals();

  // Same precision as the input, like VTK's transform filter by default.
  vtkNew<vtkPoints> newPts;
  // The type is set before the allocation, which reserves storage of that type.
  newPts->SetDataType(inPts->GetDataType());
  newPts->Allocate(inPts->GetNumberOfPoints());
  vtkSmartPointer<vtkFloatArray> newVectors = inVectors ? NewLike(inVectors) : nullptr;
  vtkSmartPointer<vtkFloatArray> newNormals = inNormals ? NewLike(inNormals) : nullptr;
  this->UpdateProgress(0.2);

  if (inVectors || inNormals)
  {
    // Points, normals and vectors go through one call because a nonlinear transform changes a
    // direction according to the position of its point. Either array may be null and is then left
    // out.
    this->Transform->TransformPointsNormalsVectors(
      inPts, newPts, inNormals, newNormals, inVectors, newVectors);
  }
  else
  {
    this->Transform->TransformPoints(inPts, newPts);
  }
  this->UpdateProgress(0.6);

  // Cell attributes have no position: only a linear transform has a meaning for them.
  vtkSmartPointer<vtkFloatArray> newCellVectors;
  vtkSmartPointer<vtkFloatArray> newCellNormals;
  // For a nonlinear transform both arrays stay null, and the input's cell vectors and normals are
  // passed on as they are.
  if (auto linear = vtkLinearTransform::SafeDownCast(this->Transform))
  {
    if (inCellVectors)
    {
      newCellVectors = NewLike(inCellVectors);
      linear->TransformVectors(inCellVectors, newCellVectors);
    }
    if (inCellNormals)
    {
      newCellNormals = NewLike(inCellNormals);
      linear->TransformNormals(inCellNormals, newCellNormals);
    }
  }
  this->UpdateProgress(0.8);

  output->SetPoints(newPts);
  vtkPointData* outPD = output->GetPointData();
  vtkCellData* outCD = output->GetCellData();
  // The copy flags must be off before PassData, or the untransformed array would reach the output
  // too. A flag is turned off only where a transformed array takes its place.
  if (newNormals)
  {
    outPD->CopyNormalsOff();
  }
  if (newVectors)
  {
    outPD->CopyVectorsOff();
  }
  if (newCellNormals)
  {
    outCD->CopyNormalsOff();
  }
  if (newCellVectors)
  {
    outCD->CopyVectorsOff();
  }
  outPD->PassData(inPD);
  outCD->PassData(inCD);
  // Set after PassData, so that the transformed arrays end up as the active normals and vectors.
  if (newNormals)
  {
    outPD->SetNormals(newNormals);
  }
  if (newVectors)
  {
    outPD->SetVectors(newVectors);
  }
  if (newCellNormals)
  {
    outCD->SetNormals(newCellNormals);
  }
  if (newCellVectors)
  {
    outCD->SetVectors(newCellVectors);
  }
}

void vtkTransformFilterWithAxis::AnnotateAxes(
  vtkPointSet* input, const double bounds[6], vtkFieldData* outFD)
{
  // Titles do not depend on the transform, so they are added even when the steps below are
  // skipped.
  this->AddTitles(outFD);
  auto linear = vtkLinearTransform::SafeDownCast(this->Transform);
  if (!this->MoveRotateScaleAxis || !linear)
  {
    return;
  }
  // The input's field data is read rather than the output's, whose arrays are overwritten on the
  // way.
  this->AddBasesAndBox(input->GetFieldData(), bounds, linear, outFD);

  vtkNew<vtkUnsignedCharArray> flags;
  flags->SetName("LabelRangeActiveFlag");
  // One value per axis, all three alike.
  flags->SetNumberOfTuples(3);
  flags->FillValue(static_cast<unsigned char>(this->LabelRange & 0xff));
  outFD->AddArray(flags);
  if (this->LabelRange)
  {
    this->AddLabelRanges(input->GetFieldData(), bounds, outFD);
  }
}

void vtkTransformFilterWithAxis::AddTitles(vtkFieldData* outFD)
{
  for (int axis = 0; axis < 3; ++axis)
  {
    // An empty title leaves the input's title array, if there is one, as it was passed; a unit set
    // without a title then has no effect.
    if (this->TitleName[axis].empty())
    {
      continue;
    }
    vtkNew<vtkStringArray> title;
    title->SetName(AxisName("AxisTitleFor", axis).c_str());
    title->InsertNextValue(this->TitleName[axis]);
    if (!this->UnitName[axis].empty())
    {
      // The unit travels in the array's information object and not as a second value of the array.
      title->GetInformation()->Set(
        vtkKORVADocumentBaseStructure::UNIT(), this->UnitName[axis].c_str());
    }
    outFD->AddArray(title); // replaces the input's array of that name
  }
}

void vtkTransformFilterWithAxis::AddBasesAndBox(
  vtkFieldData* inFD, const double bounds[6], vtkLinearTransform* linear, vtkFieldData* outFD)
{
  double base[3][3];
  double newBase[3][3];
  for (int axis = 0; axis < 3; ++axis)
  {
    if (!FirstTuple(inFD, AxisName("AxisBaseFor", axis), 3, base[axis]))
    {
      // Without a usable base the axis itself is taken, such as (0, 1, 0) for Y.
      base[axis][0] = base[axis][1] = base[axis][2] = 0.0;
      base[axis][axis] = 1.0;
    }
    // The result has unit length, so a scale shows in the box and not in the base. Scaling X by 2
    // keeps the base (1, 0, 0), while a box from 0 to 1 becomes 0 to 2.
    linear->TransformNormal(base[axis], newBase[axis]);
  }
  // A transform that flattens Z leaves no normal there: take the one of the X-Y plane.
  if (vtkMath::Norm(newBase[2]) == 0.0)
  {
    // For new bases (1, 0, 0) and (0, 1, 0) this gives (0, 0, 1). Without it the third column
    // below would be zero and the system could not be solved.
    vtkMath::Cross(newBase[0], newBase[1], newBase[2]);
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    AddFloatTuple(outFD, AxisName("AxisBaseFor", axis), 3, newBase[axis]);
  }

  double box[6];
  if (!FirstTuple(inFD, "OrientedBoundingBox", 6, box))
  {
    // The fallback has the same order as the box: low and high of X, then of Y, then of Z.
    std::copy(bounds, bounds + 6, box);
  }
  double corner[2][3];
  for (int end = 0; end < 2; ++end)
  {
    for (int k = 0; k < 3; ++k)
    {
      // The box holds coordinates along the bases, so each corner is a sum of scaled base vectors.
      // With the plain axes, box (0, 2, 0, 3, 0, 4) gives the corners (0, 0, 0) and (2, 3, 4).
      corner[end][k] =
        box[end] * base[0][k] + box[2 + end] * base[1][k] + box[4 + end] * base[2][k];
    }
    linear->TransformPoint(corner[end], corner[end]);
  }

  // Coordinates of the moved corners in the new basis: its vectors are the matrix columns.
  double columns[3][3];
  for (int row = 0; row < 3; ++row)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      // Transposes newBase, which holds one vector per row. After a quarter turn about Z the bases
      // are (0, 1, 0), (-1, 0, 0) and (0, 0, 1), and corner (2, 3, 4) lies at (-3, 2, 4); solving
      // gives 2, 3 and 4 again, so a rotation leaves the box unchanged.
      columns[row][axis] = newBase[axis][row];
    }
  }
  // The solver divides by this determinant, so dependent bases must be caught before it is called.
  if (vtkMath::Determinant3x3(columns) == 0.0)
  {
    vtkWarningMacro("The transformed axis bases are not independent: no OrientedBoundingBox.");
    return;
  }
  double local[2][3];
  vtkMath::LinearSolve3x3(columns, corner[0], local[0]);
  vtkMath::LinearSolve3x3(columns, corner[1], local[1]);
  // Interleaves the two corners back into a low and high value per axis, the order in which the
  // box was read.
  const double newBox[6] = { local[0][0], local[1][0], local[0][1], local[1][1], local[0][2],
    local[1][2] };
  AddFloatTuple(outFD, "OrientedBoundingBox", 6, newBox);
}

void vtkTransformFilterWithAxis::AddLabelRanges(
  vtkFieldData* inFD, const double bounds[6], vtkFieldData* outFD)
{
  for (int axis = 0; axis < 3; ++axis)
  {
    // These are the bounds before the transform, so the labels go on showing the original
    // coordinates of data that was moved or scaled.
    const double low = bounds[2 * axis];
    const double high = bounds[2 * axis + 1];
    const std::string range = AxisName("LabelRangeFor", axis);
    // A range already in the input was passed to the output and is kept. In a chain of these
    // filters the ranges written by the first one therefore survive.
    if (!inFD->GetAbstractArray(range.c_str()))
    {
      const double value[2] = { low, high };
      AddFloatTuple(outFD, range, 2, value);
    }
    const std::string linear = AxisName("LinearTransformFor", axis);
    if (!inFD->GetAbstractArray(linear.c_str()))
    {
      // Stores the extent and the middle of the range: low 2 and high 10 give 8 and 6.
      const double value[2] = { high - low, (high + low) / 2.0 };
      AddFloatTuple(outFD, linear, 2, value);
    }
  }
}

void vtkTransformFilterWithAxis::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Transform: ";
  // The transform may still be unset when the filter is printed.
  if (this->Transform)
  {
    os << endl;
    this->Transform->PrintSelf(os, indent.GetNextIndent());
  }
  else
  {
    os << "(none)" << endl;
  }
  os << indent << "MoveRotateScaleAxis: " << this->MoveRotateScaleAxis << endl;
  os << indent << "LabelRange: " << this->LabelRange << endl;
  for (int axis = 0; axis < 3; ++axis)
  {
    os << indent << "Title " << AxisLetter[axis] << ": " << this->TitleName[axis] << " ["
       << this->UnitName[axis] << "]" << endl;
  }
}
