#include "cellcheck.h"

#include "vtkCellArray.h"
#include "vtkCellType.h"
#include "vtkGenericCell.h"
#include "vtkNew.h"
#include "vtkPointSet.h"
#include "vtkPolyData.h"
#include "vtkUnstructuredGrid.h"

#include <map>

namespace
{
/// Points of a cell of this type, or 0 when the type takes any number (poly-vertices, polygons).
vtkIdType FixedPointCount(int type, std::map<int, vtkIdType>& known)
{
  auto found = known.find(type);
  if (found != known.end())
  {
    return found->second;
  }
  vtkNew<vtkGenericCell> cell;
  cell->SetCellType(type);
  const vtkIdType count = cell->RequiresInitialization() ? 0 : cell->GetNumberOfPoints();
  return known[type] = count;
}

/// The fewest points a cell of a type with any number of points needs: VTK's cell search reads
/// past the point lists of shorter ones (a poly-line of one point, say).
vtkIdType LeastPointCount(int type)
{
  switch (type)
  {
    case VTK_POLY_LINE:
      return 2;
    case VTK_POLYGON:
    case VTK_TRIANGLE_STRIP:
      return 3;
    case VTK_POLYHEDRON:
      return 4;
    default:
      return 1;
  }
}

bool CheckCell(vtkIdType cell, int type, vtkIdType count, const vtkIdType* ids, vtkIdType points,
  std::map<int, vtkIdType>& known, std::string& problem)
{
  const vtkIdType expected = FixedPointCount(type, known);
  if (count < LeastPointCount(type) || (expected > 0 && count != expected))
  {
    problem = "cell " + std::to_string(cell) + " of type " + std::to_string(type) + " has " +
      std::to_string(count) + " points";
    return false;
  }
  for (vtkIdType i = 0; i < count; ++i)
  {
    if (ids[i] < 0 || ids[i] >= points)
    {
      problem = "cell " + std::to_string(cell) + " uses point " + std::to_string(ids[i]) +
        " of a mesh of " + std::to_string(points) + " points";
      return false;
    }
  }
  return true;
}

/// Offsets that increase and end with the connectivity: the cells' point lists lie in it.
bool CheckLayout(vtkCellArray* cells, std::string& problem)
{
  if (cells && !cells->IsValid())
  {
    problem = "its cell offsets do not match its connectivity";
    return false;
  }
  return true;
}

bool CheckUnstructured(vtkUnstructuredGrid* grid, std::string& problem)
{
  std::map<int, vtkIdType> known;
  const vtkIdType points = grid->GetNumberOfPoints();
  if (!CheckLayout(grid->GetCells(), problem))
  {
    return false;
  }
  for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
  {
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    grid->GetCellPoints(c, count, ids);
    if (!CheckCell(c, grid->GetCellType(c), count, ids, points, known, problem))
    {
      return false;
    }
  }
  return true;
}

bool CheckPolyData(vtkPolyData* polyData, std::string& problem)
{
  std::map<int, vtkIdType> known;
  const vtkIdType points = polyData->GetNumberOfPoints();
  // Each cell array holds one family of cells; their point counts are free but for their least.
  vtkCellArray* families[4] = { polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(),
    polyData->GetStrips() };
  const int types[4] = { VTK_POLY_VERTEX, VTK_POLY_LINE, VTK_POLYGON, VTK_TRIANGLE_STRIP };
  vtkIdType cell = 0;
  for (int f = 0; f < 4; ++f)
  {
    vtkCellArray* cells = families[f];
    if (!CheckLayout(cells, problem))
    {
      return false;
    }
    for (vtkIdType c = 0; cells && c < cells->GetNumberOfCells(); ++c, ++cell)
    {
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      cells->GetCellAtId(c, count, ids);
      if (!CheckCell(cell, types[f], count, ids, points, known, problem))
      {
        return false;
      }
    }
  }
  return true;
}
}

bool korva::HasConsistentCells(vtkDataSet* mesh, std::string& problem)
{
  auto* pointSet = vtkPointSet::SafeDownCast(mesh);
  if (pointSet && !pointSet->GetPoints())
  {
    problem = "it has no points";
    return false;
  }
  if (auto* grid = vtkUnstructuredGrid::SafeDownCast(mesh))
  {
    return CheckUnstructured(grid, problem);
  }
  if (auto* polyData = vtkPolyData::SafeDownCast(mesh))
  {
    return CheckPolyData(polyData, problem);
  }
  return true;
}
