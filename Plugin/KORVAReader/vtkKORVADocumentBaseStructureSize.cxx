// The size check of the reconstructed output: counted from the space grids and the fields
// before the mesh and the field arrays are allocated.
#include "vtkKORVADocumentBaseStructure.h"

#include "outputsize.h"

#include "vtkCellArray.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkPolyData.h"
#include "vtkUnstructuredGrid.h"

#include <algorithm>

namespace
{
korva::FactorSize FactorSizeOf(vtkDataSet* grid)
{
  korva::FactorSize size;
  size.Points = static_cast<std::uint64_t>(grid->GetNumberOfPoints());
  size.Cells = static_cast<std::uint64_t>(grid->GetNumberOfCells());
  // Counted on every pass, also when only a fixed value moved: read from the cell arrays
  // where there are some rather than cell by cell.
  const auto ids = [](vtkCellArray* cells)
  { return cells ? static_cast<std::uint64_t>(cells->GetNumberOfConnectivityIds()) : 0; };
  if (auto* unstructured = vtkUnstructuredGrid::SafeDownCast(grid))
  {
    size.CellIds = ids(unstructured->GetCells());
  }
  else if (auto* poly = vtkPolyData::SafeDownCast(grid))
  {
    size.CellIds = ids(poly->GetVerts()) + ids(poly->GetLines()) + ids(poly->GetPolys()) +
      ids(poly->GetStrips());
  }
  else
  {
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
    {
      size.CellIds += static_cast<std::uint64_t>(grid->GetCellSize(c));
    }
  }
  return size;
}
}

void vtkKORVADocumentBaseStructure::CountPieceOnly(
  const std::vector<int>& space, std::vector<korva::FactorSize>& factors) const
{
  // A piece holds rows of the first summed factor only, its ghosts included.
  std::vector<int> ordered = space;
  this->OrderSpaceForSum(ordered);
  const auto outer = std::find(space.begin(), space.end(), ordered[0]) - space.begin();
  if (ordered[0] < 0 || static_cast<std::size_t>(outer) >= factors.size())
  {
    return;
  }
  korva::FactorSize& factor = factors[static_cast<std::size_t>(outer)];
  const auto rows = [this](bool points, std::uint64_t all)
  {
    const auto piece = this->PieceRows(points, static_cast<std::size_t>(all));
    return static_cast<std::uint64_t>(piece.second - piece.first);
  };
  const std::uint64_t cells = rows(false, factor.Cells);
  // Point ids in proportion, rounded up.
  factor.CellIds =
    factor.Cells == 0 ? 0 : (factor.CellIds * cells + factor.Cells - 1) / factor.Cells;
  factor.Cells = cells;
  factor.Points = rows(true, factor.Points);
}

bool vtkKORVADocumentBaseStructure::OutputFitsInMemory(const std::vector<int>& space)
{
  std::vector<korva::FactorSize> factors;
  for (int s = 0; s < 3 && space[s] >= 0; ++s)
  {
    factors.push_back(FactorSizeOf(this->DataSetOfEachKORVADim[space[s]]));
  }
  this->CountPieceOnly(space, factors);
  const bool productMesh = factors.size() >= 2 &&
    (this->OutputType == VTK_UNSTRUCTURED_GRID || this->OutputType == VTK_STRUCTURED_GRID);
  const std::size_t fixedDims = static_cast<std::size_t>(this->NumberOfKORVADims) - factors.size();
  const bool derivatives = this->UseInterpolation && this->ComputeDerivatives;

  // One array per field that has a mode array somewhere, as the reconstruction makes them.
  std::vector<korva::ArraySize> arrays;
  const auto addFields = [&](bool points)
  {
    const auto& fields = points ? this->PointFields : this->CellFields;
    const auto& modes = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
    unsigned int n = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it, ++n)
    {
      const auto count = modes.find(it->first);
      const FieldLayout layout =
        this->LayoutOfField(points, n, count == modes.end() ? 0 : count->second);
      if (!layout.First)
      {
        continue;
      }
      const korva::ArraySize field{ points, static_cast<std::uint64_t>(layout.Components),
        static_cast<std::uint64_t>(layout.Single ? sizeof(float) : sizeof(double)) };
      arrays.push_back(field);
      if (points && derivatives)
      {
        // One derivative array of 3 x components per fixed or time KORVA dim.
        arrays.insert(arrays.end(), fixedDims, { true, 3 * field.Components, field.ValueBytes });
      }
    }
  };
  addFields(true);
  addFields(false);

  const std::string problem = korva::OutputSizeProblem(
    korva::ComputeOutputSize(factors, productMesh, arrays), korva::PhysicalMemoryBytes());
  if (!problem.empty())
  {
    vtkErrorMacro(<< problem);
    return false;
  }
  return true;
}
