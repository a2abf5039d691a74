// Field reconstruction: locating the fixed and time positions in their grids,
// and the output arrays of the point and cell fields (their sums are in
// vtkKORVADocumentBaseStructureSums.cxx).
#include "vtkKORVADocumentBaseStructure.h"

#include "modenames.h"
#include "outputsize.h"
#include "storedranges.h"

#include "vtkCell.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCharArray.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkGenericCell.h"
#include "vtkIdList.h"
#include "vtkInformation.h"
#include "vtkInformationDoubleVectorKey.h"
#include "vtkInformationStringKey.h"
#include "vtkIntArray.h"
#include "vtkPointData.h"
#include "vtkPointSet.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkUnstructuredGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Scans the first count entries and writes t at times[count] only when none is closer than 1e-15,
// so times must already have a slot beyond count. The tolerance is absolute: above 8, neighbouring
// doubles lie further apart than it, so only equal values count as the same time.
void addtime(std::vector<double>& times, const double& t, unsigned& count)
{
  for (unsigned i = 0; i < count; ++i)
  {
    if (std::fabs(times[i] - t) < 1e-15)
    {
      return;
    }
  }
  times[count++] = t;
}

// Lends addtime one spare slot at the end, then cuts the vector to the count it returns. With
// times {0, 1}, t = 1 leaves the count at 2 and the slot is dropped, while t = 2 raises it to 3
// and the slot stays. Taking t by value keeps it valid when the resize moves the storage.
void AddDistinctTime(std::vector<double>& times, double t)
{
  unsigned count = static_cast<unsigned>(times.size());
  times.resize(times.size() + 1);
  addtime(times, t, count);
  times.resize(count);
}

namespace
{
vtkSmartPointer<vtkDoubleArray> CoordinateArray(const std::string& name, const std::string& unit)
{
  auto array = vtkSmartPointer<vtkDoubleArray>::New();
  array->SetName(name.c_str());
  vtkKORVADocumentBaseStructure::SetCoordinateKeys(array->GetInformation(), name, unit);
  return array;
}

vtkSmartPointer<vtkCharArray> MaskArray(const char* name, bool valid)
{
  auto mask = vtkSmartPointer<vtkCharArray>::New();
  mask->SetName(name);
  mask->InsertNextValue(valid ? 1 : 0);
  return mask;
}

/// The relative precision of the coordinates a grid stores along an axis: those of its points
/// or of its rectilinear coordinate array (image data keeps its origin and spacing in double).
double CoordinateEpsilon(vtkDataSet* grid, int axis)
{
  vtkDataArray* coordinates = nullptr;
  if (auto* pointSet = vtkPointSet::SafeDownCast(grid))
  {
    coordinates = pointSet->GetPoints() ? pointSet->GetPoints()->GetData() : nullptr;
  }
  else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
  {
    coordinates = axis == 0 ? rectilinear->GetXCoordinates()
      : axis == 1           ? rectilinear->GetYCoordinates()
                            : rectilinear->GetZCoordinates();
  }
  return coordinates && coordinates->GetDataType() == VTK_FLOAT
    ? std::numeric_limits<float>::epsilon()
    : std::numeric_limits<double>::epsilon();
}

/// How far from a grid's end along an axis a position lies within rounding of it.
double RoundingOfEnds(vtkDataSet* grid, const double bounds[6], int axis)
{
  const double low = bounds[2 * axis];
  const double high = bounds[2 * axis + 1];
  return std::max(1e-12 * std::max(1.0, high - low),
    4.0 * CoordinateEpsilon(grid, axis) * std::max(std::fabs(low), std::fabs(high)));
}

/// Moves x onto the grid's bounds along the KORVA dim's own `axes` coordinates, and tells
/// whether it lay within them. A position a few units in the last place of the grid's own
/// precision past an end is that end: the value written (0.7) lies just past the end a float
/// grid stores (0.69999999).
bool ClampIntoBounds(vtkDataSet* grid, int axes, double x[3])
{
  double bounds[6];
  grid->GetBounds(bounds);
  bool inside = true;
  for (int a = 0; a < axes; ++a)
  {
    const double low = bounds[2 * a];
    const double high = bounds[2 * a + 1];
    const double tolerance = RoundingOfEnds(grid, bounds, a);
    inside = inside && x[a] >= low - tolerance && x[a] <= high + tolerance;
    x[a] = std::min(std::max(x[a], low), high);
  }
  return inside;
}

/// The cell holding x among the cells of the grid's point nearest to x (-1: none). A
/// rectilinear grid's own search finds no cell for a position on its upper bounds, where the
/// cells of the last nodes hold it.
vtkIdType FindCellOfNearestPoint(
  vtkDataSet* grid, double x[3], double tol2, int& subId, double pcoords[3], double* weights)
{
  const vtkIdType point = grid->FindPoint(x);
  if (point < 0)
  {
    return -1;
  }
  vtkNew<vtkIdList> cells;
  grid->GetPointCells(point, cells);
  vtkNew<vtkGenericCell> cell;
  for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c)
  {
    grid->GetCell(cells->GetId(c), cell);
    double closest[3];
    double dist2 = 0.0;
    if (cell->EvaluatePosition(x, closest, subId, pcoords, dist2, weights) == 1 && dist2 <= tol2)
    {
      return cells->GetId(c);
    }
  }
  return -1;
}

/// How far outside a cell, in its parametric coordinates, a position may lie and still count as
/// held by it: rounding only.
constexpr double HeldTolerance = 1e-12;

/// How far outside a cell its parametric coordinates lie (0: inside). A generic cell does not
/// pass the question on to the cell it holds, whose own answer knows its shape (a simplex's
/// coordinates must also sum to at most 1).
double ParametricDistance(vtkGenericCell* cell, const double pcoords[3])
{
  return cell->GetRepresentativeCell()->GetParametricDistance(pcoords);
}

/// The cells sharing a point with a cell, that cell left out.
std::vector<vtkIdType> NeighbourCells(vtkDataSet* grid, vtkIdType cellId)
{
  vtkNew<vtkIdList> points;
  grid->GetCellPoints(cellId, points);
  vtkNew<vtkIdList> cells;
  std::vector<vtkIdType> neighbours;
  for (vtkIdType p = 0; p < points->GetNumberOfIds(); ++p)
  {
    grid->GetPointCells(points->GetId(p), cells);
    neighbours.insert(neighbours.end(), cells->begin(), cells->end());
  }
  std::sort(neighbours.begin(), neighbours.end());
  neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
  neighbours.erase(std::remove(neighbours.begin(), neighbours.end(), cellId), neighbours.end());
  return neighbours;
}

/// The cell that holds x, from the one VTK's search found. That search accepts a cell x lies a
/// thousandth of the cell outside of (its parametric tolerance): next to a face, the cell on
/// the other side, whose weights are then extrapolated and whose cell values are not those at
/// x. The neighbour x lies deepest in is taken instead, with its coordinates and weights; the
/// found cell stays when it holds x or no neighbour holds it better.
vtkIdType CellHoldingPosition(
  vtkDataSet* grid, double x[3], vtkIdType found, int& subId, double pcoords[3], double* weights)
{
  vtkNew<vtkGenericCell> cell;
  grid->GetCell(found, cell);
  double deepest = ParametricDistance(cell, pcoords);
  if (deepest <= HeldTolerance)
  {
    return found;
  }
  vtkIdType holding = found;
  std::size_t filled = static_cast<std::size_t>(cell->GetNumberOfPoints());
  for (const vtkIdType candidate : NeighbourCells(grid, found))
  {
    grid->GetCell(candidate, cell);
    std::vector<double> candidateWeights(static_cast<std::size_t>(cell->GetNumberOfPoints()));
    double closest[3];
    double candidatePCoords[3];
    double dist2 = 0.0;
    int candidateSubId = 0;
    if (cell->EvaluatePosition(
          x, closest, candidateSubId, candidatePCoords, dist2, candidateWeights.data()) != 1)
    {
      continue;
    }
    const double distance = ParametricDistance(cell, candidatePCoords);
    if (distance < deepest)
    {
      deepest = distance;
      holding = candidate;
      subId = candidateSubId;
      std::copy(candidatePCoords, candidatePCoords + 3, pcoords);
      std::fill(weights, weights + filled, 0.0);
      std::copy(candidateWeights.begin(), candidateWeights.end(), weights);
      filled = candidateWeights.size();
    }
  }
  return holding;
}

/// Moves x, in no cell of a mesh whose cells span its `axes` coordinates, onto the nearest point
/// of its cells, and tells whether it moved. Clamped into the bounds, a position past the end
/// of a mesh that is not a box (a triangle, an L-shaped plate) may still lie outside it, as
/// may one within its bounds. Grids of boxes always hold a clamped position.
bool MoveOntoMesh(vtkDataSet* grid, int axes, double x[3])
{
  // Generic cells only: a grid's own cell object is the one the located cell of the pass
  // before points to.
  vtkNew<vtkGenericCell> cell;
  if (!vtkPointSet::SafeDownCast(grid) || grid->GetNumberOfCells() == 0)
  {
    return false;
  }
  grid->GetCell(0, cell);
  if (cell->GetCellDimension() != axes)
  {
    return false;
  }
  std::vector<double> weights(static_cast<std::size_t>(grid->GetMaxCellSize()));
  int subId = 0;
  double pcoords[3];
  if (grid->FindCell(x, nullptr, cell, -1, 1e-15, subId, pcoords, weights.data()) >= 0)
  {
    return false;
  }
  double nearest[3] = { x[0], x[1], x[2] };
  double nearestDist2 = std::numeric_limits<double>::infinity();
  for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
  {
    grid->GetCell(c, cell);
    double closest[3];
    double dist2 = 0.0;
    if (cell->EvaluatePosition(x, closest, subId, pcoords, dist2, weights.data()) == 1)
    {
      return false;
    }
    if (dist2 < nearestDist2)
    {
      nearestDist2 = dist2;
      std::copy(closest, closest + 3, nearest);
    }
  }
  // Within rounding of a cell, x is in it: on a face, or at an end typed in another precision.
  double bounds[6];
  grid->GetBounds(bounds);
  double rounding = 0.0;
  for (int a = 0; a < axes; ++a)
  {
    rounding = std::max(rounding, RoundingOfEnds(grid, bounds, a));
  }
  if (nearestDist2 <= rounding * rounding)
  {
    return false;
  }
  std::copy(nearest, nearest + 3, x);
  return true;
}

/// A one-coordinate grid may lie on any line parallel to X and a two-coordinate one in any
/// plane parallel to XY: the point components a KORVA dim does not use are taken from its grid
/// (the middle of its bounds), so that point and cell searches only see its own coordinates.
void TakeUnusedComponentsFromGrid(vtkDataSet* grid, int axes, double x[3])
{
  double bounds[6];
  grid->GetBounds(bounds);
  for (int a = std::max(axes, 0); a < 3; ++a)
  {
    x[a] = 0.5 * (bounds[2 * a] + bounds[2 * a + 1]);
  }
}

/// All the weight on the first point of the cell.
void UseFirstPointOnly(std::vector<double>& weights)
{
  // The vector may be longer than the cell has points and still hold an earlier search's weights,
  // so all of it is cleared. It must have at least one entry.
  std::fill(weights.begin(), weights.end(), 0.0);
  weights[0] = 1.0;
}

/// The largest point count of a cell of the grid. An unstructured grid's own GetMaxCellSize
/// starts threads to walk its cells on every call, which costs more than the small grids of
/// fixed dims take to walk here.
vtkIdType MaxCellSize(vtkDataSet* grid)
{
  auto* unstructured = vtkUnstructuredGrid::SafeDownCast(grid);
  vtkCellArray* cells = unstructured ? unstructured->GetCells() : nullptr;
  if (!cells)
  {
    return grid->GetMaxCellSize();
  }
  vtkIdType largest = 0;
  for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c)
  {
    largest = std::max(largest, cells->GetCellSize(c));
  }
  return largest;
}

/// Number of points (point fields) or cells (cell fields) of a grid.
vtkIdType EntityCount(vtkDataSet* grid, bool points)
{
  return points ? grid->GetNumberOfPoints() : grid->GetNumberOfCells();
}
}

void vtkKORVADocumentBaseStructure::ReportOnce(
  const std::string& key, const std::string& text, bool warning)
{
  if (std::find(this->Reported.begin(), this->Reported.end(), key) != this->Reported.end())
  {
    return;
  }
  this->Reported.push_back(key);
  if (warning)
  {
    vtkWarningMacro(<< text);
  }
  else
  {
    vtkErrorMacro(<< text);
  }
}

// Fixes a point and a cell in every KORVA dim that is neither space nor time, then in the time
// dim, and adds the coordinates and masks to fieldData. PointFoundFlag and CellFoundFlag are only
// lowered on this path, so they must be true on entry for the masks to describe this pass. A grid
// without points ends the pass with false, possibly after some arrays were added.
bool vtkKORVADocumentBaseStructure::LocateFixedAndTimePositions(vtkFieldData* fieldData)
{
  int timeDim = -1;
  vtkSmartPointer<vtkDoubleArray> timeArray;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (this->ActiveKORVADimForTime[d])
    {
      // The first flagged dim that has a coordinate name becomes the time. Any other flagged dim,
      // or all of them while TimeActive is off, is passed over without being located, so its
      // stored point and cell stay as they were.
      if (this->TimeActive && timeDim < 0 && !this->NamesOfDimension[d].empty())
      {
        timeDim = d;
        timeArray =
          CoordinateArray(this->GetNamesOfDimension(d, 0), this->GetUnitsOfDimension(d, 0));
        const double range[2] = { this->MinOfDimension[d][0], this->MaxOfDimension[d][0] };
        timeArray->GetInformation()->Set(vtkDataArray::COMPONENT_RANGE(), range, 2);
      }
      continue;
    }
    if (this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    if (!this->LocateFixedDimension(d, fieldData))
    {
      return false;
    }
  }
  // The masks are written once all fixed dims have had the chance to lower the flags. LocateTime
  // does not touch the flags, so a time fallback does not show in the masks.
  fieldData->AddArray(MaskArray("vtkValidPointMask", this->PointFoundFlag));
  fieldData->AddArray(MaskArray("vtkValidCellMask", this->CellFoundFlag));
  if (timeArray)
  {
    if (!this->LocateTime(timeDim, timeArray))
    {
      return false;
    }
    fieldData->AddArray(timeArray);
  }
  return true;
}

bool vtkKORVADocumentBaseStructure::LocateFixedDimension(int d, vtkFieldData* fieldData)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  if (grid->GetNumberOfPoints() == 0)
  {
    vtkErrorMacro(
      "The grid of KORVA dim " << d << " has no points: no position can be fixed in it.");
    return false;
  }
  const int dims = std::min({ this->NumberOfDimsInEachKORVADim->GetValue(d), 3,
    static_cast<int>(this->PosOfEachDimension[d].size()) });
  double x[3] = { 0.0, 0.0, 0.0 };
  // From the position asked for: the one a nearest-node pass used is a node, which a pass
  // with interpolation would keep.
  for (int l = 0; l < dims; ++l)
  {
    x[l] = this->RequestedPosition(d, l);
  }
  TakeUnusedComponentsFromGrid(grid, dims, x);
  if (this->ReuseLocatedPosition(d, dims, x, fieldData))
  {
    return true;
  }

  // Outside its grid, a position is taken at the nearest end; the mask tells it was outside.
  const double requested[3] = { x[0], x[1], x[2] };
  bool inside = ClampIntoBounds(grid, dims, x);
  inside = !MoveOntoMesh(grid, dims, x) && inside;
  if (!inside)
  {
    this->PointFoundFlag = false;
  }
  vtkIdType point = grid->FindPoint(x);
  if (point < 0)
  {
    vtkWarningMacro("Warning point (" << x[0] << "," << x[1] << "," << x[2] << ") of dimension "
                                      << d << " not found. Using point 0;");
    this->PointFoundFlag = false;
    point = 0;
  }
  double y[3];
  grid->GetPoint(point, y);
  this->PointIdOfEachKORVADim->SetId(d, point);

  std::vector<double>& weights = this->WeightsOfEachKORVADim[d];
  int subId = 0;
  double pcoords[3] = { 0.0, 0.0, 0.0 };
  vtkIdType cell = this->FindCellOfDim(d, x, 1e-15, true, subId, pcoords);
  if (cell >= 0)
  {
    vtkCell* found = grid->GetCell(cell);
    std::vector<double> check(static_cast<std::size_t>(found->GetNumberOfPoints()) + 1);
    double closest[3];
    double checkPCoords[3];
    double dist2 = 0.0;
    if (found->EvaluatePosition(x, closest, subId, checkPCoords, dist2, check.data()) != 1)
    {
      cell = -1;
    }
  }
  if (this->UseInterpolation && cell < 0)
  {
    this->PointFoundFlag = false;
  }

  double used[3] = { 0.0, 0.0, 0.0 };
  for (int l = 0; l < dims; ++l)
  {
    used[l] = this->UseInterpolation && cell >= 0 ? x[l] : y[l];
  }
  if (!inside)
  {
    vtkWarningMacro("Warning point ("
      << requested[0] << "," << requested[1] << "," << requested[2] << ") of dimension " << d
      << " is outside its grid. Using its nearest end (" << used[0] << "," << used[1] << ","
      << used[2] << ");");
  }
  this->AddFixedCoordinates(d, dims, used, fieldData);
  // A position found at once is kept for the passes after; one that needed a fallback is
  // searched again, so that its messages come again.
  LocatedPosition& located = this->LocatedPositions[d];
  located.Grid = point >= 0 && cell >= 0 && this->PointFoundFlag ? grid : nullptr;
  if (located.Grid)
  {
    located.GridTime = grid->GetMTime();
    located.Dims = dims;
    located.Interpolated = this->UseInterpolation;
    std::copy(x, x + 3, located.Position.begin());
    std::copy(used, used + 3, located.Used.begin());
    located.Point = point;
    located.Cell = cell;
    std::copy(pcoords, pcoords + 3, located.PCoords.begin());
    located.Weights = weights;
  }

  if (cell < 0)
  {
    cell = this->FindCellOfDim(d, y, 1e-15, false, subId, pcoords);
  }
  if (cell < 0)
  {
    vtkWarningMacro("Warning cell of dimension " << d << " not found. Using cell 0;\nloof of pos"
                                                 << y[0] << " " << y[1] << " " << y[2]
                                                 << " not found. Using cell 0;");
    this->CellFoundFlag = false;
    cell = 0;
    UseFirstPointOnly(weights);
  }
  this->StoreLocatedCell(d, cell, pcoords);
  return true;
}

// Restores the point, weights, coordinates and cell of the last search when nothing it depended on
// has changed. The position is compared exactly, since any change could lead to another cell.
bool vtkKORVADocumentBaseStructure::ReuseLocatedPosition(
  int d, int dims, const double x[3], vtkFieldData* fieldData)
{
  // LocateFixedDimension writes to LocatedPositions[d] after a miss and relies on this sizing, so
  // this method has to run before it. A changed number of KORVA dims forgets all remembered
  // positions.
  if (this->LocatedPositions.size() != this->DataSetOfEachKORVADim.size())
  {
    this->LocatedPositions.assign(this->DataSetOfEachKORVADim.size(), LocatedPosition());
  }
  const LocatedPosition& located = this->LocatedPositions[d];
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  // The remembered pointer is only compared and never followed, so it may belong to a grid that is
  // gone. The modification time catches a grid that was edited in place.
  if (!located.Grid || located.Grid != grid || located.GridTime != grid->GetMTime() ||
    located.Dims != dims || located.Interpolated != this->UseInterpolation ||
    !std::equal(x, x + 3, located.Position.begin()))
  {
    return false;
  }
  this->PointIdOfEachKORVADim->SetId(d, located.Point);
  this->WeightsOfEachKORVADim[d] = located.Weights;
  this->AddFixedCoordinates(d, dims, located.Used.data(), fieldData);
  // The cell is fetched from the grid again by its id, because a kept vtkCell pointer may since
  // have been refilled with another cell.
  this->StoreLocatedCell(d, located.Cell, located.PCoords.data());
  return true;
}

// Publishes each coordinate as a one-value array and writes the used position back into the model.
// A request of 1.4 snapped to node 1 is thus stored as 1, and a later pass starts from 1 unless
// the position is set again.
void vtkKORVADocumentBaseStructure::AddFixedCoordinates(
  int d, int dims, const double used[3], vtkFieldData* fieldData)
{
  for (int l = 0; l < dims; ++l)
  {
    auto coordinate =
      CoordinateArray(this->GetNamesOfDimension(d, l), this->GetUnitsOfDimension(d, l));
    // The key carries the range followed by the KORVA dim and the coordinate index: coordinate 1
    // of KORVA dim 2 with range 0 to 5 gives {0, 5, 2, 1}.
    const double bounds[4] = { this->MinOfDimension[d][l], this->MaxOfDimension[d][l],
      static_cast<double>(d), static_cast<double>(l) };
    coordinate->GetInformation()->Set(BOUND_MIN_MAX_KORVADim_Dim(), bounds, 4);
    coordinate->InsertNextValue(used[l]);
    this->PosOfEachDimension[d][l] = used[l];
    fieldData->AddArray(coordinate);
  }
}

bool vtkKORVADocumentBaseStructure::LocateTime(int d, vtkDataArray* timeArray)
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  if (grid->GetNumberOfPoints() == 0)
  {
    vtkErrorMacro("The time grid (KORVA dim " << d << ") has no points.");
    return false;
  }
  double x[3] = { this->TimeValue, 0.0, 0.0 };
  TakeUnusedComponentsFromGrid(grid, 1, x);
  // A time past the ends shows the nearest step, as ParaView's own temporal readers do.
  ClampIntoBounds(grid, 1, x);
  double y[3];
  vtkIdType point = grid->FindPoint(x);
  if (point < 0)
  {
    vtkWarningMacro("Warning time point not found. Using point 0;");
    point = 0;
    grid->GetPoint(0, x);
    grid->GetPoint(0, y);
  }
  else
  {
    grid->GetPoint(point, y);
  }
  this->PointIdOfEachKORVADim->SetId(d, point);

  const double tol2 = std::fabs(this->TimeValue / 10000.0);
  int subId = 0;
  double pcoords[3] = { 0.0, 0.0, 0.0 };
  vtkIdType cell = this->FindCellOfDim(d, x, tol2, true, subId, pcoords);
  if (cell < 0)
  {
    cell = this->FindCellOfDim(d, y, tol2, true, subId, pcoords);
  }
  if (cell < 0)
  {
    vtkWarningMacro("Warning time cell not found. Using cell 0");
    cell = 0;
    UseFirstPointOnly(this->WeightsOfEachKORVADim[d]);
  }
  this->StoreLocatedCell(d, cell, pcoords);
  timeArray->InsertNextTuple1(x[0]);
  return true;
}

vtkIdType vtkKORVADocumentBaseStructure::FindCellOfDim(
  int d, double x[3], double tol2, bool fromLastCell, int& subId, double pcoords[3])
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  // The weights of any cell of the grid must fit, however many points it has.
  std::vector<double>& weights = this->WeightsOfEachKORVADim[d];
  weights.resize(
    std::max<std::size_t>(weights.size(), static_cast<std::size_t>(MaxCellSize(grid))), 0.0);
  const vtkIdType cells = grid->GetNumberOfCells();
  if (cells == 0)
  {
    return -1;
  }
  vtkCell* hint = fromLastCell ? this->CellOfEachKORVADim[d] : nullptr;
  vtkIdType hintId = fromLastCell ? this->CellIdOfEachKORVADim->GetId(d) : -1;
  if (!hint || hintId < 0 || hintId >= cells)
  {
    hint = nullptr;
    hintId = -1;
  }
  vtkIdType cell = grid->FindCell(x, hint, hintId, tol2, subId, pcoords, weights.data());
  if (cell < 0)
  {
    cell = FindCellOfNearestPoint(grid, x, tol2, subId, pcoords, weights.data());
  }
  return cell >= 0 ? CellHoldingPosition(grid, x, cell, subId, pcoords, weights.data()) : cell;
}

// GetCell returns an object that the grid owns and may refill on its next call, so the stored
// pointer stands for this cell only until another cell of the same grid is fetched.
void vtkKORVADocumentBaseStructure::StoreLocatedCell(
  int d, vtkIdType cellId, const double pcoords[3])
{
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  this->CellIdOfEachKORVADim->SetId(d, cellId);
  // A grid of points only has no cell to interpolate in: the nearest node is used.
  this->CellOfEachKORVADim[d] = cellId < grid->GetNumberOfCells() ? grid->GetCell(cellId) : nullptr;
  std::copy(pcoords, pcoords + 3, this->PCoordsOfEachKORVADim[d].begin());
}

vtkDataArray* vtkKORVADocumentBaseStructure::ModeArray(
  bool points, unsigned int field, unsigned int mode, unsigned int d)
{
  auto& cache = points ? this->PointArraysOfEachKORVADim : this->CellArraysOfEachKORVADim;
  if (d >= this->DataSetOfEachKORVADim.size() || !this->DataSetOfEachKORVADim[d])
  {
    return nullptr;
  }
  if (cache.size() <= d)
  {
    cache.resize(d + 1);
  }
  if (cache[d].size() <= field)
  {
    cache[d].resize(field + 1);
  }
  if (cache[d][field].size() <= mode)
  {
    cache[d][field].resize(mode + 1, nullptr);
  }
  vtkDataArray*& entry = cache[d][field][mode];
  if (entry)
  {
    return entry;
  }
  const std::string name = points ? this->GetPointDataName(field) : this->GetCellDataName(field);
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  vtkDataSetAttributes* attributes =
    points ? static_cast<vtkDataSetAttributes*>(grid->GetPointData()) : grid->GetCellData();
  vtkDataArray* array = nullptr;
  for (const std::string& candidate : korva::ModeArrayNames(name, mode))
  {
    if ((array = attributes->GetArray(candidate.c_str())))
    {
      break;
    }
  }
  entry = array;
  return array;
}

vtkDataArray* vtkKORVADocumentBaseStructure::getArrayPoint(
  const unsigned int& field, const unsigned int& mode, const unsigned int& korvaDim)
{
  return this->ModeArray(true, field, mode, korvaDim);
}

vtkDataArray* vtkKORVADocumentBaseStructure::getArrayCell(
  const unsigned int& field, const unsigned int& mode, const unsigned int& korvaDim)
{
  return this->ModeArray(false, field, mode, korvaDim);
}

vtkKORVADocumentBaseStructure::FieldLayout vtkKORVADocumentBaseStructure::LayoutOfField(
  bool points, unsigned int field, unsigned int modes)
{
  FieldLayout layout;
  layout.Single = true;
  for (unsigned int m = 0; m < modes; ++m)
  {
    for (unsigned int d = 0; d < static_cast<unsigned int>(this->NumberOfKORVADims); ++d)
    {
      vtkDataArray* array = this->ModeArray(points, field, m, d);
      if (array && !layout.First)
      {
        layout.First = array;
        layout.Components = array->GetNumberOfComponents();
      }
      layout.Single = layout.Single && (!array || vtkFloatArray::SafeDownCast(array));
    }
  }
  layout.Single = layout.Single && layout.First;
  return layout;
}

void vtkKORVADocumentBaseStructure::ConvertModeArrays(
  bool points, unsigned int field, unsigned int modes, int type)
{
  auto& cache = points ? this->PointArraysOfEachKORVADim : this->CellArraysOfEachKORVADim;
  for (unsigned int m = 0; m < modes; ++m)
  {
    for (unsigned int d = 0; d < static_cast<unsigned int>(this->NumberOfKORVADims); ++d)
    {
      vtkDataArray* array = this->ModeArray(points, field, m, d);
      if (!array || array->GetDataType() == type)
      {
        continue;
      }
      vtkSmartPointer<vtkDataArray> converted;
      converted.TakeReference(vtkDataArray::CreateDataArray(type));
      converted->DeepCopy(array);
      converted->SetName(array->GetName());
      this->ConvertedModeArrays.push_back(converted);
      cache[d][field][m] = converted;
    }
  }
}

vtkSmartPointer<vtkDataArray> vtkKORVADocumentBaseStructure::NewFieldArray(bool points,
  unsigned int field, unsigned int modes, const std::string& name, const std::vector<int>& space,
  vtkDataArray* previous)
{
  const FieldLayout layout = this->LayoutOfField(points, field, modes);
  if (!layout.First)
  {
    return nullptr;
  }
  const char* kind = points ? "point" : "cell";
  const int components = layout.Components;
  const int type = layout.Single ? VTK_FLOAT : VTK_DOUBLE;
  // Every mode array is read by index: one of the wrong size would be read out of bounds.
  for (unsigned int m = 0; m < modes; ++m)
  {
    for (unsigned int d = 0; d < static_cast<unsigned int>(this->NumberOfKORVADims); ++d)
    {
      vtkDataArray* array = this->ModeArray(points, field, m, d);
      if (!array)
      {
        continue;
      }
      const vtkIdType expected = EntityCount(this->DataSetOfEachKORVADim[d], points);
      const bool emptyFixedGrid = expected == 0 && !this->ActiveKORVADimsForSpace[d];
      if (array->GetNumberOfTuples() != expected || array->GetNumberOfComponents() != components ||
        emptyFixedGrid)
      {
        this->ReportOnce(std::string(kind) + ":" + name,
          std::string("The ") + kind + " field " + name + " is left out: its array " +
            array->GetName() + " on KORVA dim " + std::to_string(d) + " has " +
            std::to_string(array->GetNumberOfTuples()) + " tuples of " +
            std::to_string(array->GetNumberOfComponents()) + " component(s), where the grid has " +
            std::to_string(expected) + " " + kind + "s and the field " +
            std::to_string(components) + " component(s).");
        return nullptr;
      }
    }
  }
  this->ConvertModeArrays(points, field, modes, type);
  const vtkIdType tuples = this->PieceTuples(points, space);
  // The sums write every value: an array of the same shape is reused as it is.
  if (previous && previous->GetDataType() == type &&
    previous->GetNumberOfComponents() == components && previous->GetNumberOfTuples() == tuples)
  {
    previous->Modified();
    return previous;
  }
  vtkSmartPointer<vtkDataArray> output;
  output.TakeReference(vtkDataArray::CreateDataArray(type));
  output->SetName(name.c_str());
  output->SetNumberOfComponents(components);
  this->AllocateMapped(output, tuples);
  return output;
}

void vtkKORVADocumentBaseStructure::StoreRanges(vtkDataArray* array) const
{
  // A pass over a small array ends before threads would have started.
  const auto bytes = static_cast<std::size_t>(array->GetDataSize()) *
    static_cast<std::size_t>(array->GetDataTypeSize());
  korva::StoreRanges(array,
    [this, bytes](vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body)
    { this->ForEachInParallel(count, body, bytes); });
}

// space is taken by value because ReconstructFields reorders it. Old derivatives are cleared
// before the fields are built, since each field adds its own during the loop.
void vtkKORVADocumentBaseStructure::construct_point_fields(vtkIdList* pointIds,
  std::vector<int> space, std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  if (this->ComputeDerivatives)
  {
    this->DerivativeFields.clear();
  }
  this->ReconstructFields(true, pointIds, space, cells, weights);
}

void vtkKORVADocumentBaseStructure::construct_cell_fields(
  vtkIdList* cellIds, std::vector<int>& space)
{
  std::vector<int> local = space;
  // Cell values are taken by cell id, so no cells or weights are passed, which also rules out
  // derivatives.
  this->ReconstructFields(false, cellIds, local, nullptr, nullptr);
}

// Runs in two rounds: first every field gets its output array or null, then the modes are summed
// into those that have one. The counter n must follow the map's ascending name order, also past
// skipped fields, because it is the field number by which ModeArray finds the name.
void vtkKORVADocumentBaseStructure::ReconstructFields(bool points, vtkIdList* ids,
  std::vector<int>& space, std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  auto& fields = points ? this->PointFields : this->CellFields;
  auto& modes = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
  unsigned int n = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it, ++n)
  {
    it->second = this->NewFieldArray(points, n, modes[it->first], it->first, space, it->second);
  }

  // NewFieldArray has to see the original order, because PieceTuples reorders its own copy and a
  // second swap would undo the first. BuildDerivatives is given the original order as well.
  const std::vector<int> unordered = space;
  this->OrderSpaceForSum(space);

  n = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it, ++n)
  {
    if (!it->second)
    {
      continue;
    }
    if (points && !QUITE)
    {
      this->SetProgressText(("Building point field : " + it->first).c_str());
    }
    this->reconstruction(it, modes[it->first], ids, space, n, points ? 1 : 0, cells, weights);
    if (points && this->UseInterpolation && this->ComputeDerivatives && cells && weights)
    {
      this->BuildDerivatives(it, modes[it->first], n, ids, unordered, cells, weights);
    }
  }
}

// Clamps the piece to the rows that exist. A piece {4, 8} stays {4, 8} for 10 rows, becomes {4, 6}
// for 6 and the empty {3, 3} for 3. The default end of -1 is the largest size_t and therefore
// means all rows.
std::pair<std::size_t, std::size_t> vtkKORVADocumentBaseStructure::PieceRows(
  bool points, std::size_t rows) const
{
  const auto& piece = points ? this->PointRows : this->CellRows;
  const std::size_t end = std::min(piece.second, rows);
  return { std::min(piece.first, end), end };
}

// Only the slowest space dim is cut into pieces; the others count in full. Three space grids of 4,
// 5 and 6 points in a rectilinear output are summed with the 6 outermost, so a piece of rows 2 to
// 4 holds 2 * 5 * 4 = 40 tuples.
vtkIdType vtkKORVADocumentBaseStructure::PieceTuples(
  bool points, const std::vector<int>& space) const
{
  std::vector<int> ordered = space;
  this->OrderSpaceForSum(ordered);
  // Without a space dim the result is a single value.
  if (ordered[0] < 0)
  {
    return 1;
  }
  vtkIdType others = 1;
  for (int s = 1; s < 3 && ordered[s] >= 0; ++s)
  {
    others *= EntityCount(this->DataSetOfEachKORVADim[ordered[s]], points);
  }
  const vtkIdType outer = EntityCount(this->DataSetOfEachKORVADim[ordered[0]], points);
  const auto rows = this->PieceRows(points, static_cast<std::size_t>(outer));
  return others * static_cast<vtkIdType>(rows.second - rows.first);
}

// Swaps the first and last used entries: {0, 1, 2} becomes {2, 1, 0} and {2, 0, -1} becomes {0, 2,
// -1}. The used dims must come first and the negative entries last. Calling it twice restores the
// original order, so each list must be reordered exactly once.
void vtkKORVADocumentBaseStructure::OrderSpaceForSum(std::vector<int>& space) const
{
  // Structured outputs number points with the first axis fastest; the sum makes the first
  // space dim the slowest index.
  const int spaceCount =
    static_cast<int>(std::count_if(space.begin(), space.end(), [](int d) { return d >= 0; }));
  if ((this->OutputType == VTK_UNIFORM_GRID || this->OutputType == VTK_RECTILINEAR_GRID) &&
    spaceCount >= 2)
  {
    std::swap(space[0], space[spaceCount - 1]);
  }
}
