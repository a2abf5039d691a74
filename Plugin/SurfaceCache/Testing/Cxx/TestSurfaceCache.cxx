/*
 * Runs the surface cache twice per case on a small tetrahedral mesh and compares both results with
 * those of ParaView's own geometry filter. The first pass fills the cache; the second gets a
 * shallow copy of the mesh altered by the case's change. Besides the surface, the test checks
 * whether the cache reports having reused the kept one, which the table expects only for new
 * values on an unchanged linear mesh. Comparisons are exact and depend on point and cell order.
 */
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCellType.h"
#include "vtkDataSetAttributes.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkKORVASurfaceCache.h"
#include "vtkNew.h"
#include "vtkPVGeometryFilter.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Gives 64 points and 27 cubes, hence 162 tetrahedra.
constexpr int N = 4; // points along each axis

// The last index runs fastest, as in the insertion loops of TetrahedralMesh; the two must agree.
// PointId(1, 2, 3) is (1 * 4 + 2) * 4 + 3 = 27.
vtkIdType PointId(int i, int j, int k)
{
  return (i * N + j) * N + k;
}

/// A field of the given seed: different seeds give different values at every point or cell.
vtkSmartPointer<vtkDoubleArray> Field(const char* name, int components, vtkIdType tuples, int seed)
{
  auto array = vtkSmartPointer<vtkDoubleArray>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  for (vtkIdType v = 0; v < tuples * components; ++v)
  {
    // The seed only shifts the values: going from seed 1 to 5 adds 1 everywhere. With seed 1,
    // value 10 is 0.25 + 0.003 - 0.5 = -0.247.
    array->SetValue(v, 0.25 * seed + 1e-3 * static_cast<double>(v * v % 97) - 0.5 * (v % 3));
  }
  return array;
}

/// Sets the point field "U" (the active scalars), point vectors "V" and cell field "flux".
void SetFields(vtkUnstructuredGrid* grid, int seed)
{
  // Sets new array objects rather than writing into the old ones, so a grid this one was shallow
  // copied from keeps its values.
  grid->GetPointData()->SetScalars(Field("U", 1, grid->GetNumberOfPoints(), seed));
  grid->GetPointData()->SetVectors(Field("V", 3, grid->GetNumberOfPoints(), seed + 1));
  grid->GetCellData()->SetScalars(Field("flux", 1, grid->GetNumberOfCells(), seed + 2));
}

/// Every cube of an N^3 grid of points cut into six tetrahedra, or into six quadratic
/// tetrahedra whose edge nodes are the corners' middles, added as points of their own.
vtkSmartPointer<vtkUnstructuredGrid> TetrahedralMesh(bool quadratic)
{
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (int i = 0; i < N; ++i)
  {
    for (int j = 0; j < N; ++j)
    {
      for (int k = 0; k < N; ++k)
      {
        points->InsertNextPoint(i, 0.5 * j, 0.25 * k * k);
      }
    }
  }
  // The grid shares this points object, so edge nodes inserted further down reach it too.
  grid->SetPoints(points);
  const std::array<std::array<int, 3>, 8> corners = { { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 },
    { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } } };
  // Corner 6 completes each triple, so the six tetrahedra surround the diagonal 0-6. Cutting each
  // cube alike makes neighbours split their common face along the same line: 0-7 on the low i side
  // matches 1-6 on the high one. Inner faces then pair up, leaving 6 * 9 * 2 = 108 outer triangles
  // in the linear mesh.
  const std::array<std::array<int, 3>, 6> tets = { { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 7 },
    { 0, 7, 4 }, { 0, 4, 5 }, { 0, 5, 1 } } };
  for (int i = 0; i + 1 < N; ++i)
  {
    for (int j = 0; j + 1 < N; ++j)
    {
      for (int k = 0; k + 1 < N; ++k)
      {
        for (const auto& t : tets)
        {
          std::vector<vtkIdType> ids;
          for (int c : { t[0], t[1], t[2], 6 })
          {
            ids.push_back(PointId(i + corners[c][0], j + corners[c][1], k + corners[c][2]));
          }
          // Nodes are not shared between cells: an edge used by several tetrahedra gets one per
          // cell, so the quadratic mesh has 64 + 162 * 6 = 1036 points.
          if (quadratic)
          {
            // VTK's edge order: 01, 12, 20, 03, 13, 23.
            for (const auto& edge : { std::array<int, 2>{ 0, 1 }, { 1, 2 }, { 2, 0 }, { 0, 3 },
                   { 1, 3 }, { 2, 3 } })
            {
              double a[3];
              double b[3];
              points->GetPoint(ids[edge[0]], a);
              points->GetPoint(ids[edge[1]], b);
              ids.push_back(points->InsertNextPoint(
                0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])));
            }
          }
          grid->InsertNextCell(quadratic ? VTK_QUADRATIC_TETRA : VTK_TETRA,
            static_cast<vtkIdType>(ids.size()), ids.data());
        }
      }
    }
  }
  // Must come last, because the arrays are sized from the final point and cell counts.
  SetFields(grid, 1);
  return grid;
}

/// The settings ParaView's surface representation gives its geometry filter.
void AsInTheRepresentation(vtkPVGeometryFilter* filter)
{
  filter->SetUseOutline(0);
  filter->SetTriangulate(0);
  filter->SetNonlinearSubdivisionLevel(1);
  // The original ids become arrays of the output, so the comparison also covers them.
  filter->SetPassThroughCellIds(1);
  filter->SetPassThroughPointIds(1);
}

/// ParaView's own geometry filter on grid: the answer to compare with.
vtkSmartPointer<vtkPolyData> StockSurface(vtkUnstructuredGrid* grid)
{
  vtkNew<vtkPVGeometryFilter> stock;
  AsInTheRepresentation(stock);
  stock->SetInputData(grid);
  stock->Update();
  // The returned smart pointer holds a reference, which keeps the surface alive after the local
  // filter is gone.
  return vtkPolyData::SafeDownCast(stock->GetOutputDataObject(0));
}

// Arrays are matched by name, so their order may differ, but types, sizes and values must be
// equal. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSameArrays(vtkFieldData* got, vtkFieldData* want, const std::string& what)
{
  ASSERT_EQ(got->GetNumberOfArrays(), want->GetNumberOfArrays()) << what;
  for (int a = 0; a < want->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* expected = want->GetArray(a);
    const std::string name = want->GetAbstractArray(a)->GetName();
    vtkDataArray* array = got->GetArray(name.c_str());
    ASSERT_NE(array, nullptr) << what << " " << name;
    ASSERT_EQ(array->GetDataType(), expected->GetDataType()) << what << " " << name;
    ASSERT_EQ(array->GetNumberOfTuples(), expected->GetNumberOfTuples()) << what << " " << name;
    ASSERT_EQ(array->GetNumberOfComponents(), expected->GetNumberOfComponents()) << name;
    for (vtkIdType t = 0; t < expected->GetNumberOfTuples(); ++t)
    {
      for (int c = 0; c < expected->GetNumberOfComponents(); ++c)
      {
        ASSERT_EQ(array->GetComponent(t, c), expected->GetComponent(t, c))
          << what << " " << name << " tuple " << t;
      }
    }
  }
  // For plain field data the cast gives null and the loop is skipped, as it has no active
  // attributes.
  auto* gotAttributes = vtkDataSetAttributes::SafeDownCast(got);
  auto* wantAttributes = vtkDataSetAttributes::SafeDownCast(want);
  for (int kind = 0; wantAttributes && kind < vtkDataSetAttributes::NUM_ATTRIBUTES; ++kind)
  {
    vtkAbstractArray* active = wantAttributes->GetAbstractAttribute(kind);
    vtkAbstractArray* gotActive = gotAttributes->GetAbstractAttribute(kind);
    EXPECT_EQ(gotActive ? std::string(gotActive->GetName()) : "",
      active ? std::string(active->GetName()) : "")
      << what << " attribute " << kind;
  }
}

// Each cell's point count precedes its ids, so the same ids divided into other cells compare
// unequal. Triangles 0 1 2 and 2 1 3 give 3 0 1 2 3 2 1 3.
std::vector<vtkIdType> Connectivity(vtkCellArray* cells)
{
  std::vector<vtkIdType> ids;
  for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c)
  {
    vtkIdType count = 0;
    const vtkIdType* points = nullptr;
    cells->GetCellAtId(c, count, points);
    ids.push_back(count);
    ids.insert(ids.end(), points, points + count);
  }
  return ids;
}

// Points and cells must come in the same order, with no tolerance on coordinates. An empty
// expected surface fails, so two empty results cannot pass as equal.
void ExpectSameSurface(vtkPolyData* got, vtkPolyData* want)
{
  ASSERT_NE(got, nullptr);
  ASSERT_GT(want->GetNumberOfCells(), 0);
  ASSERT_EQ(got->GetNumberOfPoints(), want->GetNumberOfPoints());
  for (vtkIdType p = 0; p < want->GetNumberOfPoints(); ++p)
  {
    double a[3];
    double b[3];
    got->GetPoint(p, a);
    want->GetPoint(p, b);
    ASSERT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3)) << "point " << p;
  }
  EXPECT_EQ(Connectivity(got->GetVerts()), Connectivity(want->GetVerts()));
  EXPECT_EQ(Connectivity(got->GetLines()), Connectivity(want->GetLines()));
  EXPECT_EQ(Connectivity(got->GetPolys()), Connectivity(want->GetPolys()));
  EXPECT_EQ(Connectivity(got->GetStrips()), Connectivity(want->GetStrips()));
  ExpectSameArrays(got->GetPointData(), want->GetPointData(), "point data");
  ExpectSameArrays(got->GetCellData(), want->GetCellData(), "cell data");
  ExpectSameArrays(got->GetFieldData(), want->GetFieldData(), "field data");
}

struct CacheCase
{
  std::string Name;
  bool Quadratic;
  /// What changes between the two passes, on a shallow copy of the first pass's input.
  std::function<void(vtkUnstructuredGrid*)> Change;
  // Whether the second pass is expected to be served from the kept surface.
  bool Reused;
};

// Lets GoogleTest print the case's name as the parameter value.
std::ostream& operator<<(std::ostream& os, const CacheCase& c)
{
  return os << c.Name;
}

class SurfaceCache : public ::testing::TestWithParam<CacheCase>
{
};

// The second pass gives what ParaView's own filter gives on its input, whether the kept
// surface served it or the surface was extracted again.
TEST_P(SurfaceCache, SecondPassGivesTheStockSurface)
{
  const CacheCase& c = GetParam();
  auto grid = TetrahedralMesh(c.Quadratic);
  vtkNew<vtkKORVASurfaceCache> cache;
  AsInTheRepresentation(cache);
  cache->SetInputData(grid);
  cache->Update();
  EXPECT_FALSE(cache->GetLastPassReusedSurface());
  // Has to run before the change: next shares its points with grid, and one case edits them in
  // place.
  ExpectSameSurface(vtkPolyData::SafeDownCast(cache->GetOutputDataObject(0)), StockSurface(grid));

  // Each pass hands the representation a new shallow copy of the reader's output.
  vtkNew<vtkUnstructuredGrid> next;
  next->ShallowCopy(grid);
  c.Change(next);
  cache->SetInputData(next);
  // ParaView's representation marks its geometry filter modified before every pass.
  cache->Modified();
  cache->Update();
  // A correct surface alone would not show a needless extraction or an unexpected reuse, so the
  // flag is checked as well.
  EXPECT_EQ(cache->GetLastPassReusedSurface(), c.Reused);
  ExpectSameSurface(vtkPolyData::SafeDownCast(cache->GetOutputDataObject(0)), StockSurface(next));
}

// The function-local static is built on the first call, so it is ready when the suite is
// instantiated.
const std::vector<CacheCase>& CacheTable()
{
  static const std::vector<CacheCase> cases = {
    { "NewValuesOnTheSameMesh", false, [](vtkUnstructuredGrid* g) { SetFields(g, 5); }, true },
    { "NewValuesAndFieldData", false,
      [](vtkUnstructuredGrid* g)
      {
        SetFields(g, 7);
        g->GetFieldData()->AddArray(Field("time", 1, 1, 3));
      },
      false },
    { "PointsMoved", false,
      [](vtkUnstructuredGrid* g)
      {
        // The points object is shared with the first input: moved in place, as an edit would.
        vtkNew<vtkPoints> moved;
        // The deep copy leaves the first input's points as they were. The point moved is number
        // 63, an outer corner, so the surface itself changes.
        moved->DeepCopy(g->GetPoints());
        moved->SetPoint(PointId(N - 1, N - 1, N - 1), 9.0, 9.0, 9.0);
        g->SetPoints(moved);
        SetFields(g, 5);
      },
      false },
    { "CoordinatesEditedInPlace", false,
      [](vtkUnstructuredGrid* g)
      {
        // Both inputs keep the same points object and SetPoint does not raise its modification
        // time. Modified does, so comparing pointers alone would miss this edit.
        g->GetPoints()->SetPoint(PointId(0, 0, 0), -1.0, -1.0, -1.0);
        g->GetPoints()->Modified();
      },
      false },
    { "FewerCells", false,
      [](vtkUnstructuredGrid* g)
      {
        vtkNew<vtkUnstructuredGrid> part;
        part->SetPoints(g->GetPoints());
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < g->GetNumberOfCells() / 2; ++c)
        {
          g->GetCellPoints(c, ids);
          part->InsertNextCell(g->GetCellType(c), ids);
        }
        g->SetCells(part->GetCellTypesArray(), part->GetCells());
        // The mesh now has 81 cells instead of 162, so the cell field needs a new length.
        SetFields(g, 5);
      },
      false },
    { "PointArrayAdded", false,
      [](vtkUnstructuredGrid* g)
      {
        SetFields(g, 5);
        g->GetPointData()->AddArray(Field("W", 2, g->GetNumberOfPoints(), 4));
      },
      false },
    { "OtherActiveScalars", false,
      [](vtkUnstructuredGrid* g)
      {
        SetFields(g, 5);
        // U stays among the arrays and only loses its active mark, a difference the attribute loop
        // in ExpectSameArrays looks at.
        g->GetPointData()->SetActiveScalars(nullptr);
      },
      false },
    { "GhostCellsMarked", false,
      [](vtkUnstructuredGrid* g)
      {
        vtkNew<vtkUnsignedCharArray> ghosts;
        ghosts->SetName(vtkDataSetAttributes::GhostArrayName());
        ghosts->SetNumberOfValues(g->GetNumberOfCells());
        ghosts->FillValue(0);
        // Cells are inserted cube by cube, so the first six are the whole cube at the origin.
        for (vtkIdType c = 0; c < 6; ++c)
        {
          ghosts->SetValue(c, vtkDataSetAttributes::DUPLICATECELL);
        }
        g->GetCellData()->AddArray(ghosts);
        SetFields(g, 5);
      },
      false },
    { "QuadraticCellsAreExtractedAgain", true, [](vtkUnstructuredGrid* g) { SetFields(g, 5); },
      false },
  };
  return cases;
}

// GoogleTest appends this to the test name, so each case name must be unique and hold no spaces or
// punctuation.
std::string CaseName(const ::testing::TestParamInfo<CacheCase>& info)
{
  return info.param.Name;
}
}

INSTANTIATE_TEST_SUITE_P(Table, SurfaceCache, ::testing::ValuesIn(CacheTable()), CaseName);
