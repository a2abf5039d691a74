// Mesh of the visualization space: one space grid as it is, or the tensor
// product of two or three, as unstructured, rectilinear, uniform, structured or
// poly-data output. The unstructured product mesh is cached between calls.
#include "vtkKORVADocumentBaseStructure.h"

#include "outputsize.h"
#include "productcells.h"
#include "storedranges.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkDataSetAttributes.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationIntegerKey.h"
#include "vtkIntArray.h"
#include "vtkKORVAProductPoints.h"
#include "vtkNew.h"
#include "vtkPVChangeOfBasisHelper.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStructuredGrid.h"
#include "vtkUniformGrid.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnstructuredGrid.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <type_traits>

namespace
{
/// Deletes a VTK object. A reference owned this way is handed over with release(), which, unlike
/// dropping a vtkSmartPointer's own reference, runs no garbage-collection check of the object.
struct DeleteObject
{
  // Lets the unique_ptr drop its reference through Delete(), so an early return from GenerateSpace
  // gives back a mesh that was built but not handed out.
  void operator()(vtkObjectBase* object) const { object->Delete(); }
};
using OwnedDataSet = std::unique_ptr<vtkDataSet, DeleteObject>;

/// The cells of one factor grid, read once: types, and point ids with offsets.
struct FactorCells
{
  std::vector<int> Types;
  // Holds one entry more than there are cells: the ids of cell c run from Offsets[c] up to, but
  // not including, Offsets[c + 1]. The leading 0 makes this hold for the first cell and for a grid
  // without cells.
  std::vector<vtkIdType> Offsets{ 0 };
  std::vector<vtkIdType> Ids;
  /// Whether all cells have the type and point count of the first.
  bool Uniform = true;

  // Copies the connectivity out of the grid in a single serial loop, so that the parallel passes
  // later read plain vectors instead of calling into the grid. A null grid gives zero cells, which
  // is how a product of two grids stands in for its absent third factor.
  explicit FactorCells(vtkDataSet* grid)
  {
    vtkNew<vtkIdList> points;
    const vtkIdType cells = grid ? grid->GetNumberOfCells() : 0;
    this->Types.reserve(cells);
    this->Offsets.reserve(cells + 1);
    for (vtkIdType c = 0; c < cells; ++c)
    {
      grid->GetCellPoints(c, points);
      this->Types.push_back(grid->GetCellType(c));
      for (vtkIdType p = 0; p < points->GetNumberOfIds(); ++p)
      {
        this->Ids.push_back(points->GetId(p));
      }
      this->Offsets.push_back(static_cast<vtkIdType>(this->Ids.size()));
      // This must follow the push of the cell's end offset, because it reads Offsets[c + 1].
      // Offsets[1] is the point count of the first cell, since Offsets[0] is 0. One differing cell
      // turns the flag off for good.
      this->Uniform = this->Uniform && this->Types[c] == this->Types[0] &&
        this->Offsets[c + 1] - this->Offsets[c] == this->Offsets[1];
    }
  }
  std::size_t Size() const { return this->Types.size(); }
  // The returned cell points into Ids and owns nothing, so it is valid as long as this object
  // lives and its vectors stay unchanged.
  korva::FactorCell Cell(std::size_t c) const
  {
    return { this->Types[c], this->Ids.data() + this->Offsets[c],
      this->Offsets[c + 1] - this->Offsets[c] };
  }
};

/// How cells of given types and sizes combine, learnt once from the product rules on probe
/// cells whose point ids are their point numbers: the product type (-1 for none), the factor
/// point numbers of each product point, and the lines the rules print.
struct ProductPattern
{
  int Type = -1;
  std::vector<std::array<vtkIdType, 3>> Points;
  std::string Log;
};

/// Product patterns by the factor cells' types and sizes, learnt on first use.
class ProductPatterns
{
public:
  // Looks a pattern up by type and point count, so the product rules run once for each combination
  // rather than once per cell. The call changes the lookup state, so each parallel task needs an
  // instance of its own. The returned reference lives as long as this object.
  const ProductPattern& Of(const korva::FactorCell* cells, int factors)
  {
    // A pair leaves -1 in the last two places. That keeps the unused third factor out of the
    // comparison, whatever the caller put there.
    Key key = { cells[0].Type, cells[0].Count, cells[1].Type, cells[1].Count, -1, -1 };
    if (factors == 3)
    {
      key[4] = cells[2].Type;
      key[5] = cells[2].Count;
    }
    // Grids mostly hold one cell type: the last pattern is checked first.
    if (this->Last && key == this->LastKey)
    {
      return *this->Last;
    }
    auto found = this->Known.find(key);
    if (found == this->Known.end())
    {
      found = this->Known.emplace(key, Learn(cells, factors)).first;
    }
    this->LastKey = key;
    // Keeping a pointer to the stored pattern is sound because a std::map does not move its
    // elements when others are inserted later.
    this->Last = &found->second;
    return found->second;
  }

private:
  using Key = std::array<vtkIdType, 6>;

  // Runs the product rules on cells whose point ids are simply 0, 1, 2 and so on, then takes the
  // resulting ids apart again to see which factor points each product point came from. The answer
  // depends on types and counts alone, so it can be applied to real cells with other ids.
  static ProductPattern Learn(const korva::FactorCell* cells, int factors)
  {
    vtkIdType base = 1;
    std::array<std::vector<vtkIdType>, 3> probes;
    std::array<korva::FactorCell, 3> probe;
    for (int f = 0; f < factors; ++f)
    {
      probes[f].resize(static_cast<std::size_t>(cells[f].Count));
      std::iota(probes[f].begin(), probes[f].end(), 0);
      probe[f] = { cells[f].Type, probes[f].data(), cells[f].Count };
      // The base exceeds each probe id, so the combined numbers split without ambiguity. Factors
      // of 4 and 2 points give base 5: points 3 and 1 combine to 3 * 5 + 1 = 16, and 16 / 5 = 3
      // and 16 % 5 = 1 bring them back.
      base = std::max(base, cells[f].Count + 1);
    }
    ProductPattern pattern;
    std::ostringstream log;
    std::vector<vtkIdType> ids;
    pattern.Type = factors == 2
      ? korva::PairProduct(probe[0], probe[1], base, ids, log)
      : korva::TripleProduct(probe[0], probe[1], probe[2], base, base, ids, log);
    pattern.Log = log.str();
    for (vtkIdType id : ids)
    {
      // For three factors the number is (first * base + second) * base + third. With base 5, the
      // points 2, 1 and 1 give 56, and 56 / 25 = 2, (56 / 5) % 5 = 1 and 56 % 5 = 1 recover them.
      pattern.Points.push_back(factors == 2
          ? std::array<vtkIdType, 3>{ id / base, id % base, 0 }
          : std::array<vtkIdType, 3>{ id / (base * base), (id / base) % base, id % base });
    }
    return pattern;
  }

  std::map<Key, ProductPattern> Known;
  Key LastKey = {};
  const ProductPattern* Last = nullptr;
};

/// The one pattern of a product whose factor grids each hold cells of a single type and size
/// and whose cells need no message; nullptr otherwise, when the product goes cell by cell.
const ProductPattern* UniformPattern(
  const std::array<const FactorCells*, 3>& grids, int factors, ProductPatterns& patterns)
{
  // The unused places hold type -1 and no points, so that a pair can be passed on in the same
  // three-cell array.
  korva::FactorCell cells[3] = { { -1, nullptr, 0 }, { -1, nullptr, 0 }, { -1, nullptr, 0 } };
  for (int f = 0; f < factors; ++f)
  {
    if (grids[f]->Size() == 0 || !grids[f]->Uniform)
    {
      return nullptr;
    }
    cells[f] = grids[f]->Cell(0);
  }
  std::ostringstream log;
  const bool leads = factors == 2 ? korva::CanLeadPairProduct(cells[0].Type, log)
                                  : korva::CanLeadTripleProduct(cells[0].Type, log) &&
      korva::CanContinueTripleProduct(cells[0].Type, cells[1].Type, log);
  // A message rules the short path out even when the product is allowed: messages are written once
  // per visited cell, and the short path visits no cells to write them for.
  if (!leads || !log.str().empty())
  {
    return nullptr;
  }
  const ProductPattern& pattern = patterns.Of(cells, factors);
  return pattern.Type >= 0 && pattern.Log.empty() ? &pattern : nullptr;
}

/// Writes the cells of first-grid cells [begin, end) of a product with one pattern: cell
/// (a, b, c) is number (a * C2 + b) * C3 + c and its ids follow those of the cell before.
void WriteUniformCells(const ProductPattern& pattern,
  const std::array<const FactorCells*, 3>& grids, vtkIdType n2, vtkIdType n3, std::size_t begin,
  std::size_t end, vtkIdType* ids, vtkIdType* starts, unsigned char* types)
{
  const std::size_t perCell = pattern.Points.size();
  const std::size_t second = grids[1]->Size();
  const std::size_t third = grids[2]->Size() > 0 ? grids[2]->Size() : 1;
  const bool triple = grids[2]->Size() > 0;
  auto cell = static_cast<vtkIdType>(begin * second * third);
  vtkIdType* out = ids + cell * static_cast<vtkIdType>(perCell);
  const auto type = static_cast<unsigned char>(pattern.Type);
  const auto cells = static_cast<vtkIdType>((end - begin) * second * third);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    starts[cell + c] = (cell + c) * static_cast<vtkIdType>(perCell);
  }
  std::fill_n(types + cell, cells, type);
  // The first grid's part of each point id is the same for all the cells of one first-grid cell.
  std::vector<vtkIdType> lead(perCell);
  for (std::size_t a = begin; a < end; ++a)
  {
    const vtkIdType* first = grids[0]->Cell(a).Ids;
    for (std::size_t p = 0; p < perCell; ++p)
    {
      lead[p] = first[pattern.Points[p][0]] * n2;
    }
    for (std::size_t b = 0; b < second; ++b)
    {
      const vtkIdType* middle = grids[1]->Cell(b).Ids;
      if (!triple)
      {
        for (std::size_t p = 0; p < perCell; ++p)
        {
          *out++ = lead[p] + middle[pattern.Points[p][1]];
        }
        continue;
      }
      for (std::size_t c = 0; c < third; ++c)
      {
        const vtkIdType* last = grids[2]->Cell(c).Ids;
        for (std::size_t p = 0; p < perCell; ++p)
        {
          const vtkIdType pair = lead[p] + middle[pattern.Points[p][1]];
          *out++ = pair * n3 + last[pattern.Points[p][2]];
        }
      }
    }
  }
}

/// What one range of first-grid cells contributes: its cells and point ids, and its lines.
struct ProductRange
{
  vtkIdType Cells = 0;
  vtkIdType Ids = 0;
  std::ostringstream Log;
};

/// Point coordinates of one factor grid, read once.
std::vector<std::array<double, 3>> PointsOf(vtkDataSet* grid)
{
  std::vector<std::array<double, 3>> points(static_cast<std::size_t>(grid->GetNumberOfPoints()));
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    grid->GetPoint(static_cast<vtkIdType>(i), points[i].data());
  }
  return points;
}

/// Coordinate arrays of a grid for rectilinear output; false for other grid classes.
bool AxesOf(vtkDataSet* grid, std::array<vtkSmartPointer<vtkDataArray>, 3>& axes)
{
  if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
  {
    axes = { rectilinear->GetXCoordinates(), rectilinear->GetYCoordinates(),
      rectilinear->GetZCoordinates() };
    return axes[0] && axes[1] && axes[2];
  }
  auto* image = vtkImageData::SafeDownCast(grid);
  if (!image)
  {
    return false;
  }
  int extent[6];
  double spacing[3];
  double origin[3];
  image->GetExtent(extent);
  image->GetSpacing(spacing);
  image->GetOrigin(origin);
  for (int a = 0; a < 3; ++a)
  {
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    const int lo = extent[2 * a];
    const int hi = extent[2 * a + 1];
    if (lo == hi)
    {
      values->InsertNextValue(0.0);
    }
    for (int n = 0; lo != hi && n <= hi - lo; ++n)
    {
      values->InsertNextValue(origin[a] + n * spacing[a]);
    }
    axes[a] = values;
  }
  return true;
}

/// The first of cells that piece of pieces owns: an even share each, or with fewer cells than
/// pieces one cell each for the first pieces and none for the last, so that the first process,
/// where ParaView gathers reductions, always holds cells.
std::size_t FirstCellOfPiece(std::size_t cells, std::size_t piece, std::size_t pieces)
{
  return cells < pieces ? std::min(piece, cells) : cells * piece / pieces;
}

/// Sets out to the cell data of whole, a structured grid of extent wholeExtent, on the cells of
/// its sub-extent extent. vtkRectilinearGrid::Crop copies none of a flat grid's: its loops
/// over cells take no step along a flat axis.
void CopyCellsOfExtent(
  vtkCellData* whole, const int wholeExtent[6], const int extent[6], vtkCellData* out)
{
  std::array<vtkIdType, 3> cells;
  std::array<vtkIdType, 3> first;
  std::array<vtkIdType, 3> count;
  for (int a = 0; a < 3; ++a)
  {
    cells[a] = std::max(1, wholeExtent[2 * a + 1] - wholeExtent[2 * a]);
    first[a] = extent[2 * a] - wholeExtent[2 * a];
    count[a] = std::max(1, extent[2 * a + 1] - extent[2 * a]);
  }
  vtkNew<vtkIdList> from;
  vtkNew<vtkIdList> to;
  from->Allocate(count[0] * count[1] * count[2]);
  for (vtkIdType k = 0; k < count[2]; ++k)
  {
    for (vtkIdType j = 0; j < count[1]; ++j)
    {
      for (vtkIdType i = 0; i < count[0]; ++i)
      {
        to->InsertNextId(from->GetNumberOfIds());
        from->InsertNextId(((first[2] + k) * cells[1] + first[1] + j) * cells[0] + first[0] + i);
      }
    }
  }
  out->Initialize();
  out->CopyAllocate(whole, from->GetNumberOfIds());
  out->CopyData(whole, from, to);
}

/// The axis along which the pieces of a structured output of extent whole are slabs: the
/// slowest axis with a cell for every piece, else the one with the most cells (the slowest
/// of those), whose slabs leave the last pieces empty.
int SplitAxis(const int whole[6], int pieces)
{
  const auto cells = [whole](int a) { return whole[2 * a + 1] - whole[2 * a]; };
  int most = 2;
  for (int a = 2; a >= 0; --a)
  {
    if (cells(a) >= pieces)
    {
      return a;
    }
    most = cells(a) > cells(most) ? a : most;
  }
  return most;
}

/// The extent of piece of pieces when whole is cut into slabs along axis, each an even share
/// of its cells, widened by ghost layers of cells within whole; false for an empty slab.
bool SlabOfPiece(const int whole[6], int axis, int piece, int pieces, int ghost, int extent[6])
{
  const auto cells = static_cast<std::size_t>(whole[2 * axis + 1] - whole[2 * axis]);
  const auto boundary = [&](int p)
  {
    return whole[2 * axis] +
      static_cast<int>(
        FirstCellOfPiece(cells, static_cast<std::size_t>(p), static_cast<std::size_t>(pieces)));
  };
  std::copy(whole, whole + 6, extent);
  const int first = boundary(piece);
  const int last = boundary(piece + 1);
  if (first >= last)
  {
    extent[2 * axis] = 0;
    extent[2 * axis + 1] = -1;
    return false;
  }
  extent[2 * axis] = std::max(whole[2 * axis], first - ghost);
  extent[2 * axis + 1] = std::min(whole[2 * axis + 1], last + ghost);
  return true;
}

/// Adds the lines of text not in lines yet, in order of first appearance.
void AddDistinctLines(const std::string& text, std::vector<std::string>& lines)
{
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
  {
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
    {
      lines.push_back(line);
    }
  }
}

void ReportWrongClass(
  vtkObject* reporter, const char* wanted, int dimension, vtkDataSet* grid, bool withClassName)
{
  std::ostringstream text;
  text << "invalid conversion from vtkDataSet* to " << wanted << " dimension " << dimension;
  if (withClassName)
  {
    text << "\nGetClassName :  " << (grid ? grid->GetClassName() : "(none)");
  }
  vtkErrorWithObjectMacro(reporter, << text.str());
}
}

vtkDataObject* vtkKORVADocumentBaseStructure::GenerateSpace()
{
  std::vector<int> space(3, -1);
  int spaceCount = 0;
  int coordinates = 0;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (!this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    if (spaceCount == 3)
    {
      vtkErrorMacro("At most three KORVA dims can form the visualization space; KORVA dim "
        << d << " is one too many.");
      return nullptr;
    }
    // The product mesh has three axes: a fourth coordinate would be dropped.
    coordinates += this->NumberOfDimsInEachKORVADim->GetValue(d);
    if (coordinates > 3)
    {
      vtkErrorMacro("The visualization space may have at most three coordinates in all; with "
                    "KORVA dim "
        << d << " it would have " << coordinates << ". Choose fewer KORVA dims for it.");
      return nullptr;
    }
    space[spaceCount++] = d;
  }
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (!this->DataSetOfEachKORVADim[d])
    {
      vtkErrorMacro("The grid of KORVA dim " << d << " is not loaded.");
      return nullptr;
    }
  }
  const std::shared_ptr<void> structuredLines = this->UseStructuredLines(space);
  this->PointRows = this->CellRows = this->OwnedCells = { 0, static_cast<std::size_t>(-1) };
  this->OwnedPoints.clear();
  this->OutputIsPiece = false;
  // The size check counts this piece. Unstructured pieces are split before their product mesh
  // is built; structured ones once their mesh, a few axes, is cropped.
  const bool structured =
    this->OutputType == VTK_RECTILINEAR_GRID || this->OutputType == VTK_UNIFORM_GRID;
  if (this->OutputType == VTK_UNSTRUCTURED_GRID && space[0] >= 0 && this->NumberOfPieces > 1)
  {
    this->SplitFirstGrid(this->DataSetOfEachKORVADim[space[0]], space[1] < 0);
  }
  if (!structured && !this->OutputFitsInMemory(space))
  {
    return nullptr;
  }
  vtkNew<vtkFieldData> fieldData;
  this->PointFoundFlag = true;
  this->CellFoundFlag = true;
  if (!this->LocateFixedAndTimePositions(fieldData))
  {
    return nullptr;
  }

  OwnedDataSet mesh;
  switch (this->OutputType)
  {
    case VTK_POLY_DATA:
      mesh.reset(this->GenerateSpace_PolydataGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_STRUCTURED_GRID:
      mesh.reset(this->GenerateSpace_StructuredGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_RECTILINEAR_GRID:
      mesh.reset(this->GenerateSpace_RectilinearGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_UNSTRUCTURED_GRID:
      mesh.reset(this->GenerateSpace_UnstructuredGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_UNIFORM_GRID:
      mesh.reset(this->GenerateSpace_UniformGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    default:
      break;
  }
  if (!mesh)
  {
    vtkErrorMacro("Incorrect output type\nFailed to generate data.");
    return nullptr;
  }
  StructuredPiece piece;
  if (structured && this->NumberOfPieces > 1)
  {
    this->CropToPiece(mesh.get(), space, piece);
  }
  if (structured && !this->OutputFitsInMemory(space))
  {
    return nullptr;
  }
  mesh->SetFieldData(fieldData);

  std::vector<std::string> titles;
  for (int s = 0; s < spaceCount; ++s)
  {
    const int d = space[s];
    for (int j = 0; j < this->NumberOfDimsInEachKORVADim->GetValue(d); ++j)
    {
      titles.push_back(this->GetNamesOfDimension(d, j) + " " + this->GetUnitsOfDimension(d, j));
    }
  }
  if (!titles.empty())
  {
    titles.resize(3);
    const auto title = [&](int a) { return titles[a].empty() ? nullptr : titles[a].c_str(); };
    vtkPVChangeOfBasisHelper::AddBasisNames(mesh.get(), title(0), title(1), title(2));
  }

  this->construct_point_fields(
    this->PointIdOfEachKORVADim, space, &this->CellOfEachKORVADim, &this->WeightsOfEachKORVADim);
  this->construct_cell_fields(this->CellIdOfEachKORVADim, space);
  this->AttachFields(mesh.get());
  if (piece.CropLater)
  {
    this->CropToExtent(mesh.get(), piece);
  }

  return mesh.release();
}

// Attaches the computed arrays by component count: one as scalars, three as vectors, and others as
// plain arrays. Nine components become tensors for derivatives only. An array whose length differs
// from the mesh's point or cell count is left off, because its values could not be matched to the
// mesh.
void vtkKORVADocumentBaseStructure::AttachFields(vtkDataSet* mesh)
{
  const auto attach = [this](const std::map<std::string, vtkSmartPointer<vtkDataArray>>& fields,
                        vtkDataSetAttributes* attributes, vtkIdType tuples, const char* kind,
                        bool withTensors)
  {
    for (const auto& field : fields)
    {
      vtkDataArray* array = field.second;
      if (!array)
      {
        continue;
      }
      if (array->GetNumberOfTuples() != tuples)
      {
        // The key contains the field name, so each mismatched field is reported under a key of its
        // own.
        this->ReportOnce("size:" + field.first,
          std::string(kind) + " field " + field.first + " has " +
            std::to_string(array->GetNumberOfTuples()) + " values for a mesh of " +
            std::to_string(tuples) + "; it is not attached");
        continue;
      }
      // Making a new name active first keeps the previously attached arrays.
      const int components = array->GetNumberOfComponents();
      if (components == 1)
      {
        attributes->SetActiveScalars(field.first.c_str());
        attributes->SetScalars(array);
      }
      else if (components == 3)
      {
        attributes->SetActiveVectors(field.first.c_str());
        attributes->SetVectors(array);
      }
      else if (components == 9 && withTensors)
      {
        attributes->SetActiveTensors(field.first.c_str());
        attributes->SetTensors(array);
      }
      else
      {
        attributes->AddArray(array);
      }
    }
  };
  attach(this->PointFields, mesh->GetPointData(), mesh->GetNumberOfPoints(), "point", false);
  // Derivatives are point data too, but they are attached only while both switches are on, so
  // arrays left in the map from an earlier pass do not show up.
  if (this->UseInterpolation && this->ComputeDerivatives)
  {
    attach(
      this->DerivativeFields, mesh->GetPointData(), mesh->GetNumberOfPoints(), "derivative", true);
  }
  attach(this->CellFields, mesh->GetCellData(), mesh->GetNumberOfCells(), "cell", false);
}

// Returns the cached grid with an extra reference for the caller. The mesh is rebuilt when the set
// of space dims, the piece or RegenerateMesh asks for it; a pass that merely changes the field
// values reuses points and cells.
vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_UnstructuredGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  const bool sameSpace = this->SpaceDimsOfLastMesh == this->ActiveKORVADimsForSpace &&
    this->PieceOfLastMesh == this->PieceOfMesh();
  if (space[0] < 0)
  {
    if (!sameSpace)
    {
      this->MeshPoints = vtkSmartPointer<vtkKORVAProductPoints>::New();
      this->MeshPoints->SetDataTypeToDouble();
      // With no space dim the output is a single vertex at the origin, which gives the fields one
      // point and one cell to sit on.
      this->MeshPoints->InsertNextPoint(0.0, 0.0, 0.0);
      this->MeshCells = vtkSmartPointer<vtkCellArray>::New();
      const vtkIdType vertex = 0;
      this->MeshCells->InsertNextCell(1, &vertex);
      this->MeshCellTypes = vtkSmartPointer<vtkUnsignedCharArray>::New();
      this->MeshCellTypes->InsertNextValue(VTK_VERTEX);
      this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    }
  }
  else if (!sameSpace || this->RegenerateMesh)
  {
    if (!this->BuildProductMesh(space))
    {
      return nullptr;
    }
  }
  // Setting the cells scans them all; a shallow copy of the cached grid does not.
  if (!this->MeshGrid || this->MeshGrid->GetPoints() != this->MeshPoints ||
    this->MeshGrid->GetCells() != this->MeshCells)
  {
    this->MeshGrid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    this->MeshGrid->SetPoints(this->MeshPoints);
    if (space[0] >= 0 && space[1] >= 0)
    {
      // Product cells are never polyhedra: their types need no scan for faces to build.
      this->MeshGrid->SetCells(this->MeshCellTypes, this->MeshCells, nullptr, nullptr);
    }
    else
    {
      this->MeshGrid->SetCells(this->MeshCellTypes, this->MeshCells);
    }
  }
  // The cached grid itself is handed out with the attributes of the pass before cleared: the
  // caller attaches this pass's arrays and the pipeline's output is a shallow copy of it.
  this->MeshGrid->GetPointData()->Initialize();
  this->MeshGrid->GetCellData()->Initialize();
  this->AddGhostArrays(this->MeshGrid);
  // The cache keeps its own reference, and this one belongs to the caller. Without it, the
  // caller's release would take away the reference that the cache depends on.
  this->MeshGrid->Register(nullptr);
  return this->MeshGrid;
}

bool vtkKORVADocumentBaseStructure::BuildProductMesh(const std::vector<int>& space)
{
  std::array<vtkDataSet*, 3> grids = { nullptr, nullptr, nullptr };
  for (int s = 0; s < 3 && space[s] >= 0; ++s)
  {
    grids[s] = this->DataSetOfEachKORVADim[space[s]];
  }
  this->RegenerateMesh = false;
  this->PieceOfLastMesh = this->PieceOfMesh();
  const bool ghosts = this->OutputIsPiece && this->GhostLevels > 0;
  this->MeshPointGhosts = ghosts ? vtkSmartPointer<vtkUnsignedCharArray>::New() : nullptr;
  this->MeshCellGhosts = ghosts ? vtkSmartPointer<vtkUnsignedCharArray>::New() : nullptr;
  this->MeshPoints = vtkSmartPointer<vtkKORVAProductPoints>::New();
  this->MeshPoints->SetDataTypeToDouble();
  this->MeshCells = vtkSmartPointer<vtkCellArray>::New();
  this->MeshCellTypes = vtkSmartPointer<vtkUnsignedCharArray>::New();

  if (!grids[1])
  {
    auto* grid = vtkUnstructuredGrid::SafeDownCast(grids[0]);
    if (!grid)
    {
      ReportWrongClass(this, "vtkUnstructuredGrid*", 1, grids[0], false);
      return false;
    }
    if (this->OutputIsPiece)
    {
      return this->ExtractFirstGridPiece(grid);
    }
    this->MeshPoints->ShallowCopy(grid->GetPoints());
    this->MeshCellTypes = grid->GetCellTypesArray();
    this->MeshCells = grid->GetCells();
    this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    return true;
  }

  // This piece's rows of first-grid points and its first-grid cells; all of them in one piece.
  const auto pointRows =
    this->PieceRows(true, static_cast<std::size_t>(grids[0]->GetNumberOfPoints()));
  const auto firstRow = static_cast<vtkIdType>(pointRows.first);
  const auto n1 = static_cast<vtkIdType>(pointRows.second - pointRows.first);
  const auto n2 = static_cast<vtkIdType>(grids[1]->GetNumberOfPoints());
  const vtkIdType n3 = grids[2] ? grids[2]->GetNumberOfPoints() : 1;
  const std::vector<std::array<double, 3>> p1 = PointsOf(grids[0]);
  const std::vector<std::array<double, 3>> p2 = PointsOf(grids[1]);
  const std::vector<std::array<double, 3>> p3 =
    grids[2] ? PointsOf(grids[2]) : std::vector<std::array<double, 3>>(1);
  const int dims1 = this->NumberOfDimsInEachKORVADim->GetValue(space[0]);
  const int dims2 = this->NumberOfDimsInEachKORVADim->GetValue(space[1]);

  if (!grids[2] && !QUITE)
  {
    this->SetProgressText("Points generation ...");
  }
  vtkNew<vtkDoubleArray> coordinates;
  coordinates->SetNumberOfComponents(3);
  this->AllocateMapped(coordinates, n1 * n2 * n3);
  double* const firstPoint = coordinates->GetPointer(0);
  // What the second and third grids give each point of a row of the first grid: the first
  // grid's coordinates fill the rest.
  const bool firstTakesTwo = !grids[2] && dims1 >= 2;
  std::vector<std::array<double, 2>> rest(static_cast<std::size_t>(n2 * n3));
  for (vtkIdType j = 0; j < n2; ++j)
  {
    for (vtkIdType k = 0; k < n3; ++k)
    {
      std::array<double, 2>& r = rest[j * n3 + k];
      r = grids[2]      ? std::array<double, 2>{ p2[j][0], p3[k][0] }
        : firstTakesTwo ? std::array<double, 2>{ p2[j][0], 0.0 }
                        : std::array<double, 2>{ p2[j][0], dims2 >= 2 ? p2[j][1] : 0.0 };
    }
  }
  this->ForEachInParallel(
    n1,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        double* out = firstPoint + 3 * i * n2 * n3;
        const std::array<double, 3>& x = p1[firstRow + i];
        const double second = firstTakesTwo ? x[1] : 0.0;
        for (const std::array<double, 2>& r : rest)
        {
          out[0] = x[0];
          out[1] = firstTakesTwo ? second : r[0];
          out[2] = firstTakesTwo ? r[0] : r[1];
          out += 3;
        }
      }
    },
    static_cast<std::size_t>(n1 * n2 * n3) * 3 * sizeof(double));
  this->MeshPoints->SetData(coordinates);
  // The data information asks for the coordinates' ranges and bounds once per product mesh;
  // the product points take their bounds from the ranges, found from the grids' points.
  const std::size_t fromFirst = firstTakesTwo ? 2 : 1;
  std::vector<double> outer;
  for (vtkIdType i = 0; i < n1; ++i)
  {
    const std::array<double, 3>& x = p1[firstRow + i];
    outer.insert(outer.end(), x.begin(), x.begin() + fromFirst);
  }
  std::vector<double> inner;
  for (const std::array<double, 2>& r : rest)
  {
    inner.insert(inner.end(), r.begin(), r.begin() + (3 - fromFirst));
  }
  if (!korva::StoreProductRanges(coordinates, outer.data(), static_cast<std::size_t>(n1), fromFirst,
        inner.data(), rest.size(), 3 - fromFirst))
  {
    this->StoreRanges(coordinates);
  }
  if (ghosts)
  {
    this->MeshPointGhosts->SetNumberOfValues(n1 * n2 * n3);
    for (vtkIdType i = 0; i < n1; ++i)
    {
      std::fill_n(this->MeshPointGhosts->GetPointer(i * n2 * n3), n2 * n3,
        this->OwnedPoints[i] ? 0 : vtkDataSetAttributes::DUPLICATEPOINT);
    }
  }

  if (!grids[2] && !QUITE)
  {
    this->SetProgressText("Cells generation ...");
  }
  const FactorCells c1(grids[0]);
  const FactorCells c2(grids[1]);
  const FactorCells c3 = grids[2] ? FactorCells(grids[2]) : FactorCells(nullptr);
  const int factors = grids[2] ? 3 : 2;
  // Calls emit(pattern, factor cells) for every product of first-grid cell a, in order.
  const auto visit = [&](std::size_t a, ProductPatterns& patterns, std::ostream& log, auto&& emit)
  {
    const bool leads = factors == 2 ? korva::CanLeadPairProduct(c1.Types[a], log)
                                    : korva::CanLeadTripleProduct(c1.Types[a], log);
    for (std::size_t b = 0; leads && b < c2.Size(); ++b)
    {
      if (factors == 3 && !korva::CanContinueTripleProduct(c1.Types[a], c2.Types[b], log))
      {
        continue;
      }
      for (std::size_t c = 0; c < (factors == 3 ? c3.Size() : 1); ++c)
      {
        const korva::FactorCell cells[3] = { c1.Cell(a), c2.Cell(b),
          factors == 3 ? c3.Cell(c) : korva::FactorCell{ -1, nullptr, 0 } };
        emit(patterns.Of(cells, factors), cells);
      }
    }
  };
  // First the sizes of ranges of first-grid cells, then, from where each range starts, their
  // connectivity, offsets and types, written in parallel. A whole product of one pattern needs
  // no counting.
  const auto cellRows = this->PieceRows(false, c1.Size());
  const std::size_t pieceCells = cellRows.second - cellRows.first;
  const std::array<const FactorCells*, 3> factorCells = { &c1, &c2, &c3 };
  ProductPatterns uniformPatterns;
  const ProductPattern* const uniform = pieceCells == c1.Size() && !ghosts
    ? UniformPattern(factorCells, factors, uniformPatterns)
    : nullptr;
  std::vector<ProductRange> ranges(std::min<std::size_t>(pieceCells, 256));
  const auto firstOf = [&](std::size_t n)
  { return cellRows.first + pieceCells * n / ranges.size(); };
  // The point ids of a piece count from its first point row.
  const vtkIdType pointShift = firstRow * n2 * n3;
  if (!uniform)
  {
    this->ForEachInParallel(static_cast<vtkIdType>(ranges.size()),
      [&](vtkIdType begin, vtkIdType end)
      {
        ProductPatterns patterns;
        for (vtkIdType n = begin; n < end; ++n)
        {
          ProductRange& range = ranges[n];
          for (std::size_t a = firstOf(n); a < firstOf(n + 1); ++a)
          {
            visit(a, patterns, range.Log,
              [&](const ProductPattern& pattern, const korva::FactorCell*)
              {
                if (!pattern.Log.empty())
                {
                  range.Log << pattern.Log;
                }
                range.Cells += pattern.Type >= 0 ? 1 : 0;
                range.Ids += pattern.Type >= 0 ? static_cast<vtkIdType>(pattern.Points.size()) : 0;
              });
          }
        }
      });
  }
  std::vector<vtkIdType> firstCell(ranges.size() + 1, 0);
  std::vector<vtkIdType> firstId(ranges.size() + 1, 0);
  const auto cellsPerFirst = static_cast<vtkIdType>(c2.Size() * (factors == 3 ? c3.Size() : 1));
  // Each combination of cell types left without a product cell is told once per pass.
  std::vector<std::string> uncovered;
  for (std::size_t n = 0; n < ranges.size(); ++n)
  {
    AddDistinctLines(ranges[n].Log.str(), uncovered);
    const auto cellsOf = [&](std::size_t m)
    { return static_cast<vtkIdType>(firstOf(m)) * cellsPerFirst; };
    firstCell[n + 1] = uniform ? cellsOf(n + 1) : firstCell[n] + ranges[n].Cells;
    firstId[n + 1] = uniform ? cellsOf(n + 1) * static_cast<vtkIdType>(uniform->Points.size())
                             : firstId[n] + ranges[n].Ids;
  }
  if (!uncovered.empty())
  {
    std::ostringstream text;
    for (const std::string& line : uncovered)
    {
      text << (&line == uncovered.data() ? "" : "\n") << line;
    }
    vtkWarningMacro(<< text.str());
  }
  if (ghosts)
  {
    this->MeshCellGhosts->SetNumberOfValues(firstCell.back());
  }
  unsigned char* const cellGhosts = ghosts ? this->MeshCellGhosts->GetPointer(0) : nullptr;
  // Ids and offsets are stored in 64 bits even when they would fit in 32: VTK's bounds and
  // buffer loops (vtkPolyData::ComputeCellsBounds, the surface mappers' index buffers) read
  // 64-bit storage in place but copy every cell of 32-bit storage into an id list first.
  vtkNew<vtkIdTypeArray> offsets;
  vtkNew<vtkIdTypeArray> connectivity;
  this->AllocateMapped(offsets, firstCell.back() + 1);
  offsets->SetValue(firstCell.back(), firstId.back());
  this->AllocateMapped(connectivity, firstId.back());
  this->MeshCellTypes->SetNumberOfValues(firstCell.back());
  vtkIdType* const ids = connectivity->GetPointer(0);
  vtkIdType* const starts = offsets->GetPointer(0);
  unsigned char* const types = this->MeshCellTypes->GetPointer(0);
  this->ForEachInParallel(
    static_cast<vtkIdType>(ranges.size()),
    [&](vtkIdType begin, vtkIdType end)
    {
      if (uniform)
      {
        WriteUniformCells(
          *uniform, factorCells, n2, n3, firstOf(begin), firstOf(end), ids, starts, types);
        return;
      }
      ProductPatterns patterns;
      std::ostringstream quiet;
      for (vtkIdType n = begin; n < end; ++n)
      {
        vtkIdType cell = firstCell[n];
        vtkIdType id = firstId[n];
        for (std::size_t a = firstOf(n); a < firstOf(n + 1); ++a)
        {
          visit(a, patterns, quiet,
            [&](const ProductPattern& pattern, const korva::FactorCell* cells)
            {
              if (pattern.Type < 0)
              {
                return;
              }
              if (cellGhosts)
              {
                const bool owned = a >= this->OwnedCells.first && a < this->OwnedCells.second;
                cellGhosts[cell] = owned ? 0 : vtkDataSetAttributes::DUPLICATECELL;
              }
              starts[cell] = id;
              types[cell++] = static_cast<unsigned char>(pattern.Type);
              for (const auto& point : pattern.Points)
              {
                const vtkIdType first = cells[0].Ids[point[0]];
                const vtkIdType second = cells[1].Ids[point[1]];
                ids[id++] = (factors == 2 ? first * n2 + second
                                          : (first * n2 + second) * n3 + cells[2].Ids[point[2]]) -
                  pointShift;
              }
            });
        }
        quiet.str("");
      }
    },
    static_cast<std::size_t>(firstId.back() + firstCell.back()) * sizeof(vtkIdType) +
      static_cast<std::size_t>(firstCell.back()));
  this->MeshCells->SetData(offsets, connectivity);
  this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
  return true;
}

// Brings the request into range before storing it: a piece count of 0 becomes 1, and piece 5 of 3
// becomes piece 2. A single piece has no neighbours and so gets no ghost level.
void vtkKORVADocumentBaseStructure::SetPiece(int piece, int numberOfPieces, int ghostLevels)
{
  this->NumberOfPieces = std::max(1, numberOfPieces);
  this->Piece = std::min(std::max(0, piece), this->NumberOfPieces - 1);
  // One layer of ghost cells is all that is built.
  this->GhostLevels = this->NumberOfPieces > 1 ? std::min(std::max(0, ghostLevels), 1) : 0;
}

// A null information object or absent keys mean the whole output: piece 0 of 1 without ghosts.
void vtkKORVADocumentBaseStructure::SetPieceOfRequest(vtkInformation* outInfo)
{
  using Pipeline = vtkStreamingDemandDrivenPipeline;
  const auto value = [outInfo](vtkInformationIntegerKey* key, int otherwise)
  { return outInfo && outInfo->Has(key) ? outInfo->Get(key) : otherwise; };
  this->SetPiece(value(Pipeline::UPDATE_PIECE_NUMBER(), 0),
    value(Pipeline::UPDATE_NUMBER_OF_PIECES(), 1),
    value(Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), 0));
}

// Copies the result into the output by sharing its arrays. When the result was not split, piece 0
// gets all of it and the others are emptied; otherwise putting the pieces together would repeat
// the data. The result must not be null, while a null output is ignored.
void vtkKORVADocumentBaseStructure::HandOutPiece(vtkDataObject* result, vtkDataObject* output) const
{
  if (!output)
  {
    return;
  }
  // A result of another type: nothing selected for a single-grid file.
  if ((this->Piece > 0 && !this->OutputIsPiece) || !output->IsA(result->GetClassName()))
  {
    output->Initialize();
    return;
  }
  output->ShallowCopy(result);
  if (this->GetOutputGhostLevels() > 0)
  {
    output->GetInformation()->Set(
      vtkDataObject::DATA_NUMBER_OF_GHOST_LEVELS(), this->GetOutputGhostLevels());
  }
}

// The key that tells whether the cached mesh fits the current piece. The owned cells are part of
// it because the ghost flags depend on them, even where the cell rows are equal.
std::array<std::size_t, 5> vtkKORVADocumentBaseStructure::PieceOfMesh() const
{
  return { this->CellRows.first, this->CellRows.second, this->OwnedCells.first,
    this->OwnedCells.second, static_cast<std::size_t>(this->GhostLevels) };
}

// Widens a range of cells to take in those sharing a point with it. In a chain of ten line cells,
// the range [4, 7) uses points 4 to 7, so cells 3 and 7 join and the result is [3, 8). The result
// is one unbroken range, so cells lying between the range and a far neighbour come along even if
// they touch nothing.
std::pair<std::size_t, std::size_t> vtkKORVADocumentBaseStructure::WithGhostCells(
  vtkDataSet* grid, std::size_t first, std::size_t last)
{
  if (first >= last)
  {
    return { first, last };
  }
  std::vector<char> used(static_cast<std::size_t>(grid->GetNumberOfPoints()), 0);
  vtkNew<vtkIdList> ids;
  // Reports whether any point of the cell was marked before, and marks the points only if asked.
  // The second loop must not mark, or neighbours of neighbours would join and the layer would grow
  // beyond one cell.
  const auto touches = [&](std::size_t c, bool mark)
  {
    grid->GetCellPoints(static_cast<vtkIdType>(c), ids);
    bool touched = false;
    for (vtkIdType q = 0; q < ids->GetNumberOfIds(); ++q)
    {
      char& flag = used[static_cast<std::size_t>(ids->GetId(q))];
      touched = touched || flag;
      flag = mark ? 1 : flag;
    }
    return touched;
  };
  for (std::size_t c = first; c < last; ++c)
  {
    touches(c, true);
  }
  std::size_t low = first;
  std::size_t high = last;
  const auto cells = static_cast<std::size_t>(grid->GetNumberOfCells());
  for (std::size_t c = 0; c < cells; ++c)
  {
    if ((c < first || c >= last) && touches(c, false))
    {
      low = std::min(low, c);
      high = std::max(high, c + 1);
    }
  }
  return { low, high };
}

// Adds the flags under the name by which VTK recognises ghost arrays. It has to follow the
// clearing of the grid's attributes in GenerateSpace_UnstructuredGrid, which would remove them
// again.
void vtkKORVADocumentBaseStructure::AddGhostArrays(vtkDataSet* output) const
{
  if (this->MeshPointGhosts)
  {
    this->MeshPointGhosts->SetName(vtkDataSetAttributes::GhostArrayName());
    output->GetPointData()->AddArray(this->MeshPointGhosts);
  }
  if (this->MeshCellGhosts)
  {
    this->MeshCellGhosts->SetName(vtkDataSetAttributes::GhostArrayName());
    output->GetCellData()->AddArray(this->MeshCellGhosts);
  }
}

void vtkKORVADocumentBaseStructure::SplitFirstGrid(vtkDataSet* grid, bool alone)
{
  const auto cells = static_cast<std::size_t>(grid->GetNumberOfCells());
  const auto pieces = static_cast<std::size_t>(this->NumberOfPieces);
  const auto piece = static_cast<std::size_t>(this->Piece);
  // A grid alone in the space is summed by a matrix-vector product, whose kernels treat the
  // last few rows of a call apart: pieces whose summed rows start and end on multiples of
  // eight group them as the whole output does, and get the same values to the last bit. The
  // owned cells are split so; ghost cells and points are rounded outwards (points no cell of
  // the piece uses are then kept as well).
  const std::size_t align = alone ? ~std::size_t(7) : ~std::size_t(0);
  const auto outwards = [&](std::pair<std::size_t, std::size_t> rows, std::size_t count)
  {
    return rows.first >= rows.second ? rows
                                     : std::pair<std::size_t, std::size_t>(rows.first & align,
                                         std::min(count, (rows.second + ~align) & align));
  };
  // Boundaries round up: a first piece of fewer cells than the alignment holds them all.
  const auto boundary = [&](std::size_t p)
  { return std::min(cells, (FirstCellOfPiece(cells, p, pieces) + ~align) & align); };
  this->OwnedCells = { boundary(piece), boundary(piece + 1) };
  this->CellRows = this->GhostLevels > 0
    ? outwards(this->WithGhostCells(grid, this->OwnedCells.first, this->OwnedCells.second), cells)
    : this->OwnedCells;
  // The points of the piece's cells: a range of rows, shared with the neighbouring pieces.
  vtkIdType low = grid->GetNumberOfPoints();
  vtkIdType high = -1;
  vtkNew<vtkIdList> ids;
  for (std::size_t c = this->CellRows.first; c < this->CellRows.second; ++c)
  {
    grid->GetCellPoints(static_cast<vtkIdType>(c), ids);
    for (vtkIdType q = 0; q < ids->GetNumberOfIds(); ++q)
    {
      low = std::min(low, ids->GetId(q));
      high = std::max(high, ids->GetId(q));
    }
  }
  this->PointRows = outwards(high < low ? std::pair<std::size_t, std::size_t>(0, 0)
                                        : std::pair<std::size_t, std::size_t>(low, high + 1),
    static_cast<std::size_t>(grid->GetNumberOfPoints()));
  this->OwnedPoints.assign(this->PointRows.second - this->PointRows.first, 0);
  for (std::size_t c = this->OwnedCells.first; c < this->OwnedCells.second; ++c)
  {
    grid->GetCellPoints(static_cast<vtkIdType>(c), ids);
    for (vtkIdType q = 0; q < ids->GetNumberOfIds(); ++q)
    {
      this->OwnedPoints[static_cast<std::size_t>(ids->GetId(q)) - this->PointRows.first] = 1;
    }
  }
  this->OutputIsPiece = true;
}

// Copies the piece's points and cells out of a grid that stands alone in the space, with point ids
// counted from the piece's first row. It appends to the mesh objects, so BuildProductMesh must
// have created them anew just before.
bool vtkKORVADocumentBaseStructure::ExtractFirstGridPiece(vtkUnstructuredGrid* grid)
{
  const auto points = this->PieceRows(true, static_cast<std::size_t>(grid->GetNumberOfPoints()));
  const auto cells = this->PieceRows(false, static_cast<std::size_t>(grid->GetNumberOfCells()));
  const auto firstPoint = static_cast<vtkIdType>(points.first);
  if (grid->GetPoints())
  {
    // Set before the copy, so the points keep the grid's own precision instead of the double
    // chosen in BuildProductMesh.
    this->MeshPoints->SetDataType(grid->GetPoints()->GetDataType());
    this->MeshPoints->GetData()->InsertTuples(0,
      static_cast<vtkIdType>(points.second - points.first), firstPoint,
      grid->GetPoints()->GetData());
  }
  std::vector<vtkIdType> shifted;
  for (std::size_t c = cells.first; c < cells.second; ++c)
  {
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    grid->GetCellPoints(static_cast<vtkIdType>(c), count, ids);
    // The ids may lie in the grid's own storage, so they are copied before being shifted; changing
    // them in place could damage the loaded grid.
    shifted.assign(ids, ids + count);
    for (vtkIdType& id : shifted)
    {
      id -= firstPoint;
    }
    this->MeshCells->InsertNextCell(count, shifted.data());
    this->MeshCellTypes->InsertNextValue(
      static_cast<unsigned char>(grid->GetCellType(static_cast<vtkIdType>(c))));
    if (this->MeshCellGhosts)
    {
      const bool owned = c >= this->OwnedCells.first && c < this->OwnedCells.second;
      this->MeshCellGhosts->InsertNextValue(owned ? 0 : vtkDataSetAttributes::DUPLICATECELL);
    }
  }
  for (std::size_t p = 0; this->MeshPointGhosts && p < this->OwnedPoints.size(); ++p)
  {
    this->MeshPointGhosts->InsertNextValue(
      this->OwnedPoints[p] ? 0 : vtkDataSetAttributes::DUPLICATEPOINT);
  }
  this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
  return true;
}

bool vtkKORVADocumentBaseStructure::CropToPiece(
  vtkDataSet* mesh, const std::vector<int>& space, StructuredPiece& piece)
{
  auto* rectilinear = vtkRectilinearGrid::SafeDownCast(mesh);
  auto* image = vtkImageData::SafeDownCast(mesh);
  if (space[0] < 0 || (!rectilinear && !image))
  {
    return false;
  }
  int whole[6];
  if (rectilinear)
  {
    rectilinear->GetExtent(whole);
  }
  else
  {
    image->GetExtent(whole);
  }
  const int axis = SplitAxis(whole, this->NumberOfPieces);
  if (whole[2 * axis + 1] <= whole[2 * axis])
  {
    return false;
  }
  const bool filled = SlabOfPiece(whole, axis, this->Piece, this->NumberOfPieces, 0, piece.Owned) &&
    SlabOfPiece(whole, axis, this->Piece, this->NumberOfPieces, this->GhostLevels, piece.Extent);
  this->OutputIsPiece = true;
  // A slab of the slowest axis that has more than one point is a run of tuples; when they are
  // whole rows of the first summed factor, only this piece's rows are summed. A slab of another
  // axis is cut out of the whole output once its fields are attached.
  bool slowest = true;
  for (int a = axis + 1; a < 3; ++a)
  {
    slowest = slowest && whole[2 * a + 1] == whole[2 * a];
  }
  vtkIdType pointStride = 1;
  vtkIdType cellStride = 1;
  for (int a = 0; a < axis; ++a)
  {
    const vtkIdType size = whole[2 * a + 1] - whole[2 * a] + 1;
    pointStride *= size;
    cellStride *= std::max<vtkIdType>(1, size - 1);
  }
  const vtkIdType low = filled ? piece.Extent[2 * axis] - whole[2 * axis] : 0;
  const vtkIdType high = filled ? piece.Extent[2 * axis + 1] - whole[2 * axis] : -1;
  std::pair<std::size_t, std::size_t> pointRows;
  std::pair<std::size_t, std::size_t> cellRows;
  piece.CropLater = filled &&
    (!slowest ||
      !this->RowsOfRun(mesh, space, true, low * pointStride, (high + 1) * pointStride, pointRows) ||
      !this->RowsOfRun(
        mesh, space, false, low * cellStride, std::max(low, high) * cellStride, cellRows));
  if (piece.CropLater)
  {
    return true;
  }
  this->PointRows = filled ? pointRows : std::pair<std::size_t, std::size_t>(0, 0);
  this->CellRows = filled ? cellRows : std::pair<std::size_t, std::size_t>(0, 0);
  if (!filled)
  {
    mesh->Initialize();
    return true;
  }
  this->CropToExtent(mesh, piece);
  return true;
}

bool vtkKORVADocumentBaseStructure::RowsOfRun(vtkDataSet* mesh, const std::vector<int>& space,
  bool points, vtkIdType begin, vtkIdType end, std::pair<std::size_t, std::size_t>& rows) const
{
  std::vector<int> ordered = space;
  this->OrderSpaceForSum(ordered);
  vtkDataSet* first = this->DataSetOfEachKORVADim[ordered[0]];
  const vtkIdType outer = points ? first->GetNumberOfPoints() : first->GetNumberOfCells();
  const vtkIdType total = points ? mesh->GetNumberOfPoints() : mesh->GetNumberOfCells();
  if (outer <= 0 || total % outer != 0 || begin % (total / outer) != 0 ||
    end % (total / outer) != 0)
  {
    return false;
  }
  rows = { static_cast<std::size_t>(begin / (total / outer)),
    static_cast<std::size_t>(end / (total / outer)) };
  return true;
}

void vtkKORVADocumentBaseStructure::CropToExtent(vtkDataSet* mesh, StructuredPiece& piece) const
{
  piece.CropLater = false;
  if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(mesh))
  {
    vtkNew<vtkCellData> wholeCells;
    wholeCells->ShallowCopy(rectilinear->GetCellData());
    int wholeExtent[6];
    rectilinear->GetExtent(wholeExtent);
    rectilinear->Crop(piece.Extent);
    CopyCellsOfExtent(wholeCells, wholeExtent, piece.Extent, rectilinear->GetCellData());
  }
  else if (auto* image = vtkImageData::SafeDownCast(mesh))
  {
    image->Crop(piece.Extent);
  }
  if (this->GhostLevels > 0)
  {
    mesh->GenerateGhostArray(piece.Owned);
  }
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_RectilinearGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  vtkNew<vtkRectilinearGrid> output;
  std::array<std::array<vtkSmartPointer<vtkDataArray>, 3>, 3> axes;
  int count = 0;
  for (; count < 3 && space[count] >= 0; ++count)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[space[count]];
    if (!AxesOf(grid, axes[count]))
    {
      ReportWrongClass(this,
        count == 2 ? "vtkImageData* or vtkRectilinearGrid* "
                   : "vtkImageData* or vtkRectilinearGrid*",
        count + 1, grid, true);
      return nullptr;
    }
  }
  const auto size = [](vtkDataArray* a) { return static_cast<int>(a->GetNumberOfTuples()); };
  if (count == 1)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[0][1]), size(axes[0][2]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[0][1]);
    output->SetZCoordinates(axes[0][2]);
  }
  else if (count == 2 && size(axes[0][1]) == 1)
  {
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[1][0]);
    if (size(axes[1][1]) == 1)
    {
      output->SetDimensions(size(axes[0][0]), size(axes[1][0]), 1);
    }
    else
    {
      output->SetDimensions(size(axes[0][0]), size(axes[1][0]), size(axes[1][1]));
      output->SetZCoordinates(axes[1][1]);
    }
  }
  else if (count == 2)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[0][1]), size(axes[1][0]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[0][1]);
    output->SetZCoordinates(axes[1][0]);
  }
  else if (count == 3)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[1][0]), size(axes[2][0]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[1][0]);
    output->SetZCoordinates(axes[2][0]);
  }
  output->Register(nullptr);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_UniformGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  std::array<vtkImageData*, 3> images = { nullptr, nullptr, nullptr };
  int count = 0;
  for (; count < 3 && space[count] >= 0; ++count)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[space[count]];
    images[count] = vtkImageData::SafeDownCast(grid);
    if (!images[count])
    {
      ReportWrongClass(this, "vtkImageData*", count + 1, grid, count == 0);
      return nullptr;
    }
  }
  int e[3][6] = {};
  double s[3][3] = {};
  double o[3][3] = {};
  for (int g = 0; g < count; ++g)
  {
    images[g]->GetExtent(e[g]);
    images[g]->GetSpacing(s[g]);
    images[g]->GetOrigin(o[g]);
  }
  int extent[6] = { 0, 0, 0, 0, 0, 0 };
  double spacing[3] = { 1.0, 1.0, 1.0 };
  double origin[3] = { 0.0, 0.0, 0.0 };
  const auto set = [&](std::array<int, 6> ext, std::array<double, 3> sp, std::array<double, 3> or_)
  {
    std::copy(ext.begin(), ext.end(), extent);
    std::copy(sp.begin(), sp.end(), spacing);
    std::copy(or_.begin(), or_.end(), origin);
  };
  if (count == 1)
  {
    set({ e[0][0], e[0][1], e[0][2], e[0][3], e[0][4], e[0][5] }, { s[0][0], s[0][1], s[0][2] },
      { o[0][0], o[0][1], o[0][2] });
  }
  else if (count == 2 && e[0][3] == 0 && e[0][5] == 0)
  {
    if (e[1][3] == 0 && e[1][5] == 0)
    {
      set({ e[0][0], e[0][1], e[1][0], e[1][1], 0, 0 }, { s[0][0], s[1][0], 0.0 },
        { o[0][0], o[1][0], 0.0 });
    }
    else
    {
      set({ e[0][0], e[0][1], e[1][0], e[1][1], e[1][2], e[1][3] }, { s[0][0], s[1][0], s[1][1] },
        { o[0][0], o[1][0], o[1][1] });
    }
  }
  else if (count == 2)
  {
    set({ e[0][0], e[0][1], e[0][2], e[0][3], e[1][0], e[1][1] }, { s[0][0], s[0][1], s[1][0] },
      { o[0][0], o[0][1], o[1][0] });
  }
  else if (count == 3)
  {
    set({ e[0][0], e[0][1], e[1][0], e[1][1], e[2][0], e[2][1] }, { s[0][0], s[1][0], s[2][0] },
      { o[0][0], o[1][0], o[2][0] });
  }
  vtkUniformGrid* output = vtkUniformGrid::New();
  output->SetExtent(extent);
  output->SetSpacing(spacing);
  output->SetOrigin(origin);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_PolydataGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  vtkNew<vtkPolyData> output;
  if (space[0] >= 0)
  {
    auto* grid = vtkPolyData::SafeDownCast(this->DataSetOfEachKORVADim[space[0]]);
    if (!grid)
    {
      ReportWrongClass(this, "vtkPolyData*", 1, this->DataSetOfEachKORVADim[space[0]], false);
      return nullptr;
    }
    output->CopyStructure(grid);
  }
  if (this->SpaceDimsOfLastMesh != this->ActiveKORVADimsForSpace || this->RegenerateMesh)
  {
    this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    this->RegenerateMesh = false;
  }
  output->Register(nullptr);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_StructuredGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  vtkNew<vtkStructuredGrid> output;
  if (space[0] >= 0)
  {
    if (space[1] >= 0)
    {
      vtkErrorMacro("A structured grid output is the grid of one KORVA dim; a product of "
                    "KORVA dims is an unstructured grid.");
      return nullptr;
    }
    auto* grid = vtkStructuredGrid::SafeDownCast(this->DataSetOfEachKORVADim[space[0]]);
    if (!grid)
    {
      ReportWrongClass(this, "vtkStructuredGrid*", 1, this->DataSetOfEachKORVADim[space[0]], true);
      return nullptr;
    }
    output->CopyStructure(grid);
  }
  output->Register(nullptr);
  return output;
}
