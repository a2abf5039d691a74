/*
 * Collects the steps that a one-coordinate grid offers by gathering x coordinates according to the
 * kind of grid, then sorting them and dropping repeats, which also merges the points that
 * neighbouring cells share.
 */
#include "timevalues.h"

#include "vtkCellType.h"
#include "vtkDataArray.h"
#include "vtkIdList.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkPointSet.h"
#include "vtkRectilinearGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsTimeCell(int type)
{
  return type == VTK_VERTEX || type == VTK_POLY_VERTEX || type == VTK_LINE ||
    type == VTK_POLY_LINE;
}

// Fails at the first cell of another type, when times may already hold points of earlier cells;
// TimeValuesOfGrid clears them. A point that no cell names gives no step.
korva::TimeGrid PointSetTimes(vtkPointSet* grid, std::vector<double>& times)
{
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
  {
    if (!IsTimeCell(grid->GetCellType(c)))
    {
      return korva::TimeGrid::UnsupportedCell;
    }
    grid->GetCellPoints(c, ids);
    for (vtkIdType p = 0; p < ids->GetNumberOfIds(); ++p)
    {
      times.push_back(grid->GetPoint(ids->GetId(p))[0]);
    }
  }
  return korva::TimeGrid::Steps;
}
}

namespace korva
{
TimeGrid TimeValuesOfGrid(vtkDataSet* grid, std::vector<double>& times)
{
  times.clear();
  if (auto* points = vtkPointSet::SafeDownCast(grid))
  {
    if (PointSetTimes(points, times) == TimeGrid::UnsupportedCell)
    {
      times.clear();
      return TimeGrid::UnsupportedCell;
    }
  }
  else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
  {
    vtkDataArray* x = rectilinear->GetXCoordinates();
    for (vtkIdType i = 0; x && i < x->GetNumberOfTuples(); ++i)
    {
      times.push_back(x->GetComponent(i, 0));
    }
  }
  else if (auto* image = vtkImageData::SafeDownCast(grid))
  {
    const int count = image->GetDimensions()[0];
    for (int i = 0; i < count; ++i)
    {
      times.push_back(image->GetOrigin()[0] + image->GetSpacing()[0] * i);
    }
  }
  else
  {
    return TimeGrid::UnsupportedGrid;
  }
  // std::unique compares neighbours only, so the sort must come first. Segments (0, 1) and (1, 2)
  // push 0, 1, 1, 2, which leaves 0, 1, 2.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end(),
                [](double a, double b) { return std::fabs(b - a) < 1e-15; }),
    times.end());
  return TimeGrid::Steps;
}
}
