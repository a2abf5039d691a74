/*
 * Recognises grids that form a single line along x and rebuilds them as a one-row image or
 * rectilinear grid. Point sets are checked cell by cell and point by point, structured grids by
 * their dimensions alone; both routes end in one array of x coordinates, from which the spacing is
 * judged. The rebuild runs that classification itself, so callers need not ask for the spacing
 * first. The input grid is not modified, but a result can share arrays with it.
 */
#include "lineaxes.h"

#include "vtkCellArray.h"
#include "vtkCellArrayIterator.h"
#include "vtkCellData.h"
#include "vtkCellTypes.h"
#include "vtkDataArray.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPointSet.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkUnstructuredGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
/// Cells that are exactly the segments (k, k + 1) in order, as a one-row grid numbers them.
bool AreSegmentsInOrder(vtkCellArray* cells, vtkIdType points)
{
  // n points in a chain have n - 1 segments: 4 points need exactly (0, 1), (1, 2), (2, 3). With
  // the count fixed here, the loop's match on k also proves that no point is left out.
  if (!cells || cells->GetNumberOfCells() != points - 1)
  {
    return false;
  }
  auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
  vtkIdType k = 0;
  for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell(), ++k)
  {
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    iterator->GetCurrentCell(size, ids);
    // The size is tested first, so ids[1] is read only when the cell has two ids. A reversed
    // segment (1, 0) is refused as well.
    if (size != 2 || ids[0] != k || ids[1] != k + 1)
    {
      return false;
    }
  }
  return true;
}

/// The x coordinates of a point set made of segments in order whose other coordinates stay put.
vtkSmartPointer<vtkDataArray> SegmentCoordinates(vtkPointSet* grid)
{
  vtkPoints* points = grid->GetPoints();
  const vtkIdType n = grid->GetNumberOfPoints();
  // Without two points there is no segment, and the spacing computed later divides by n - 1.
  if (!points || n < 2)
  {
    return nullptr;
  }
  vtkCellArray* cells = nullptr;
  if (auto* polyData = vtkPolyData::SafeDownCast(grid))
  {
    // Poly data numbers its cells across verts, lines, polys and strips, so with other kinds
    // present the cell data would not match the segments. A null cells then makes
    // AreSegmentsInOrder refuse the grid.
    const bool onlyLines = polyData->GetNumberOfVerts() == 0 && polyData->GetNumberOfPolys() == 0 &&
      polyData->GetNumberOfStrips() == 0;
    cells = onlyLines ? polyData->GetLines() : nullptr;
  }
  else if (auto* unstructured = vtkUnstructuredGrid::SafeDownCast(grid))
  {
    vtkUnsignedCharArray* types = unstructured->GetCellTypesArray();
    for (vtkIdType c = 0; types && c < types->GetNumberOfValues(); ++c)
    {
      // Two-point poly-lines (how XDMF Polyline segments arrive) are segments too.
      if (types->GetValue(c) != VTK_LINE && types->GetValue(c) != VTK_POLY_LINE)
      {
        return nullptr;
      }
    }
    cells = types ? unstructured->GetCells() : nullptr;
  }
  if (!AreSegmentsInOrder(cells, n))
  {
    return nullptr;
  }
  vtkDataArray* xyz = points->GetData();
  // An array of the points' own type keeps float coordinates as float, which is what
  // IsEvenlySpaced picks its tolerance by. NewInstance returns a reference the caller owns, hence
  // Take.
  auto x = vtkSmartPointer<vtkDataArray>::Take(xyz->NewInstance());
  x->SetNumberOfTuples(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    // The comparison is exact: a line that leaves the x direction by even one rounding step is
    // refused.
    if (xyz->GetComponent(i, 1) != xyz->GetComponent(0, 1) ||
      xyz->GetComponent(i, 2) != xyz->GetComponent(0, 2))
    {
      return nullptr;
    }
    x->SetComponent(i, 0, xyz->GetComponent(i, 0));
  }
  return x;
}

/// The x coordinates of a one-row rectilinear grid or image along x; nullptr for other grids.
vtkSmartPointer<vtkDataArray> RowCoordinates(vtkDataSet* grid)
{
  if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
  {
    int dims[3];
    rectilinear->GetDimensions(dims);
    // This is the grid's own coordinate array, not a copy, so callers must not write to it.
    return dims[0] >= 2 && dims[1] == 1 && dims[2] == 1 ? rectilinear->GetXCoordinates() : nullptr;
  }
  auto* image = vtkImageData::SafeDownCast(grid);
  int extent[6];
  // The comma expression fills extent before its first use, and only when the cast gave an image.
  // An extent of one point or none along x is refused.
  if (!image || (image->GetExtent(extent), extent[1] <= extent[0]) || extent[2] != extent[3] ||
    extent[4] != extent[5])
  {
    return nullptr;
  }
  auto x = vtkSmartPointer<vtkDoubleArray>::New();
  x->SetNumberOfTuples(extent[1] - extent[0] + 1);
  for (int i = extent[0]; i <= extent[1]; ++i)
  {
    // An extent need not start at 0: with extent 2 to 4, origin 1 and spacing 0.5, entries 0, 1, 2
    // become 2, 2.5, 3.
    x->SetValue(i - extent[0], image->GetOrigin()[0] + i * image->GetSpacing()[0]);
  }
  return x;
}

// Point sets that are neither poly data nor unstructured grids, such as curvilinear grids, leave
// SegmentCoordinates without cells and so are refused.
vtkSmartPointer<vtkDataArray> LineCoordinates(vtkDataSet* grid)
{
  auto* pointSet = vtkPointSet::SafeDownCast(grid);
  return pointSet ? SegmentCoordinates(pointSet) : RowCoordinates(grid);
}

bool IsStrictlyIncreasing(vtkDataArray* x)
{
  for (vtkIdType i = 1; i < x->GetNumberOfTuples(); ++i)
  {
    // Written as a negated comparison so that NaN fails too; coinciding neighbours fail as well.
    if (!(x->GetComponent(i, 0) > x->GetComponent(i - 1, 0)))
    {
      return false;
    }
  }
  return true;
}

/// Even spacing allows what rounding x0 + i h to the coordinates' type may add: a few units in
/// the last place of the largest coordinate.
bool IsEvenlySpaced(vtkDataArray* x)
{
  const vtkIdType n = x->GetNumberOfTuples();
  const double first = x->GetComponent(0, 0);
  const double last = x->GetComponent(n - 1, 0);
  // Relies on the checks before it: at least two points, and increasing values, so that step is
  // positive and needs no abs below. For 0, 1, 2.1, 3 the step is 1 and the third point is off by
  // 0.1, far beyond the tolerance, so the line is uneven. Two points are even, as the loop has
  // nothing to test.
  const double step = (last - first) / static_cast<double>(n - 1);
  const double epsilon = x->GetDataType() == VTK_FLOAT ? FLT_EPSILON : DBL_EPSILON;
  const double tolerance = 4.0 * epsilon * std::max({ std::abs(first), std::abs(last), step });
  for (vtkIdType i = 1; i < n - 1; ++i)
  {
    if (std::abs(x->GetComponent(i, 0) - (first + static_cast<double>(i) * step)) > tolerance)
    {
      return false;
    }
  }
  return true;
}
}

namespace korva
{
LineSpacing LineSpacingOf(vtkDataSet* grid)
{
  vtkSmartPointer<vtkDataArray> x = grid ? LineCoordinates(grid) : nullptr;
  // The component count matters for rectilinear grids, whose array is taken as stored, while the
  // later checks read component 0 alone.
  if (!x || x->GetNumberOfComponents() != 1 || !IsStrictlyIncreasing(x))
  {
    return LineSpacing::None;
  }
  return IsEvenlySpaced(x) ? LineSpacing::Even : LineSpacing::Uneven;
}

vtkSmartPointer<vtkDataSet> LineAsStructured(vtkDataSet* grid, bool image)
{
  const LineSpacing spacing = LineSpacingOf(grid);
  // A null grid has spacing None and leaves here, before grid is dereferenced below. An uneven
  // line has no image form.
  if (spacing == LineSpacing::None || (image && spacing != LineSpacing::Even))
  {
    return nullptr;
  }
  vtkSmartPointer<vtkDataArray> x = LineCoordinates(grid);
  const int n = static_cast<int>(x->GetNumberOfTuples());
  vtkSmartPointer<vtkDataSet> line;
  if (image)
  {
    auto row = vtkSmartPointer<vtkImageData>::New();
    row->SetExtent(0, n - 1, 0, 0, 0, 0);
    const double first = x->GetComponent(0, 0);
    row->SetOrigin(first, 0.0, 0.0);
    // The spacing comes from the end points, as in IsEvenlySpaced: 1, 1.5, 2, 2.5 gives (2.5 - 1)
    // / 3 = 0.5. The line's constant y and z are not carried over; both row forms lie at 0 there.
    row->SetSpacing((x->GetComponent(n - 1, 0) - first) / (n - 1), 1.0, 1.0);
    line = row;
  }
  else
  {
    auto row = vtkSmartPointer<vtkRectilinearGrid>::New();
    row->SetDimensions(n, 1, 1);
    vtkNew<vtkDoubleArray> zero;
    zero->InsertNextValue(0.0);
    row->SetXCoordinates(x);
    row->SetYCoordinates(zero);
    row->SetZCoordinates(zero);
    line = row;
  }
  // The factor's own point and cell arrays (the modes) keep their order.
  line->GetPointData()->ShallowCopy(grid->GetPointData());
  // Cell k of the row is the segment (k, k + 1), the order already required of the input, so the
  // arrays fit without reordering.
  line->GetCellData()->ShallowCopy(grid->GetCellData());
  line->GetFieldData()->ShallowCopy(grid->GetFieldData());
  return line;
}
}
