// Product cells and the visualization-space mesh built from in-memory grids.
#include "KORVATestObjects.h"
#include "productcells.h"

#include "vtkCellData.h"
#include "vtkCellSizeFilter.h"
#include "vtkCellType.h"
#include "vtkCellTypes.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkPVChangeOfBasisHelper.h"
#include "vtkPointData.h"
#include "vtkPolygon.h"
#include "vtkRectilinearGrid.h"
#include "vtkSmartPointer.h"
#include "vtkStringOutputWindow.h"
#include "vtkUniformGrid.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <sstream>

using korvatest::Model;

namespace
{
// One combination of factor cells and what it should produce. The same cases drive two suites: one
// checks ids and messages with bare id lists, the other checks orientation with real grids.
struct ProductCase
{
  const char* Name;
  std::vector<int> Types; // cell type of each factor
  int Expected;           // product type, -1 for none
  // Compared only when a cell is produced, so it stays empty for refused combinations.
  std::vector<vtkIdType> Ids;
  // Compared with the whole log, so an empty string also demands that nothing is printed.
  const char* Line; // diagnostic printed, or empty
};

// gtest prints a failing parameter through this operator; without it the message would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ProductCase& c)
{
  return os << c.Name;
}

/// Point ids of factor cell k, chosen so that product ids read as digits: with a pair the
/// first cell has ids 10, 11, ... and the second 0, 1, ... (p = 1000 + 100 i + j); with a
/// triple they start at 0, 10 and 20.
std::vector<vtkIdType> FactorIds(std::size_t k, std::size_t factors, int count)
{
  const vtkIdType start = factors == 2 ? (k == 0 ? 10 : 0) : static_cast<vtkIdType>(10 * k);
  std::vector<vtkIdType> ids(static_cast<std::size_t>(count));
  std::iota(ids.begin(), ids.end(), start);
  return ids;
}

// Poly-vertices and poly-lines may have any number of points; they are given the count of the
// plain cell here. The default of 8 serves VTK_HEXAHEDRON, the one remaining type in the table.
int PointsOfType(int type)
{
  switch (type)
  {
    case VTK_VERTEX:
    case VTK_POLY_VERTEX:
      return 1;
    case VTK_LINE:
    case VTK_POLY_LINE:
      return 2;
    case VTK_TRIANGLE:
    case VTK_QUADRATIC_EDGE:
      return 3;
    case VTK_PIXEL:
    case VTK_QUAD:
      return 4;
    case VTK_BIQUADRATIC_QUAD:
      return 9;
    default:
      return 8;
  }
}
}

class ProductCells : public ::testing::TestWithParam<ProductCase>
{
};

TEST_P(ProductCells, FollowTheProductRules)
{
  const ProductCase& c = GetParam();
  // The factor cells below hold pointers into these lists, so the lists must outlive them and must
  // not be resized once the cells are built.
  std::vector<std::vector<vtkIdType>> ids;
  std::vector<korva::FactorCell> cells;
  for (std::size_t k = 0; k < c.Types.size(); ++k)
  {
    ids.push_back(FactorIds(k, c.Types.size(), PointsOfType(c.Types[k])));
  }
  for (std::size_t k = 0; k < c.Types.size(); ++k)
  {
    cells.push_back({ c.Types[k], ids[k].data(), static_cast<vtkIdType>(ids[k].size()) });
  }
  std::ostringstream log;
  std::vector<vtkIdType> product;
  // Stays -1 when one of the questions about the leading types is answered with no, which is how a
  // refused combination is marked in the table.
  int type = -1;
  // Product ids in base 100 per factor: first factor's id, then the second's, then the third's.
  if (c.Types.size() == 2)
  {
    // The leading type is asked about first, and its refusal already writes the diagnostic, as for
    // HexahedronFirst. The factor 100 stands for the size of the second grid: ids 10 and 0 give 10
    // * 100 + 0 = 1000.
    type = korva::CanLeadPairProduct(c.Types[0], log)
      ? korva::PairProduct(cells[0], cells[1], 100, product, log)
      : -1;
  }
  else if (korva::CanLeadTripleProduct(c.Types[0], log) &&
    korva::CanContinueTripleProduct(c.Types[0], c.Types[1], log))
  {
    // The id is (i * 100 + j) * 100 + k. With the starting ids 0, 10 and 20 this gives 1020, and
    // the next point of the first factor gives 11020.
    type = korva::TripleProduct(cells[0], cells[1], cells[2], 100, 100, product, log);
  }
  EXPECT_EQ(type, c.Expected);
  if (type >= 0)
  {
    EXPECT_EQ(product, c.Ids);
  }
  EXPECT_EQ(log.str(), c.Line);
}

namespace
{
// Joined to the literals in the table by string concatenation. The text is compared exactly,
// including its two blanks in a row.
#define NV " not valid or not implemented (please fill  a bug report)\n"
const std::vector<ProductCase>& ProductTable()
{
  // The order of the ids matters as much as their set. LineLine lists 1000, 1100, 1101, 1001,
  // which walks round the quad instead of going row by row. A pixel factor has its last two
  // corners swapped (1000, 1100, 1300, 1200) to become a quad, and wedges list each triangle as
  // corners 0, 2, 1 so that the volume comes out positive.
  static const std::vector<ProductCase> cases = {
    ProductCase{ "VertexPolyVertex", { VTK_VERTEX, VTK_POLY_VERTEX }, VTK_VERTEX, { 1000 }, "" },
    ProductCase{
      "VertexVertex", { VTK_VERTEX, VTK_VERTEX }, -1, {}, "'4)Reconstruction of types 1 X 1" NV },
    ProductCase{ "PolyVertexLine", { VTK_POLY_VERTEX, VTK_LINE }, VTK_LINE, { 1000, 1001 }, "" },
    ProductCase{
      "VertexTriangle", { VTK_VERTEX, VTK_TRIANGLE }, VTK_TRIANGLE, { 1000, 1001, 1002 }, "" },
    ProductCase{ "VertexQuad", { VTK_VERTEX, VTK_QUAD }, VTK_QUAD, { 1000, 1001, 1002, 1003 }, "" },
    ProductCase{ "LineVertex", { VTK_LINE, VTK_VERTEX }, VTK_LINE, { 1000, 1100 }, "" },
    ProductCase{
      "LineLine", { VTK_LINE, VTK_POLY_LINE }, VTK_QUAD, { 1000, 1100, 1101, 1001 }, "" },
    ProductCase{ "LineTriangle", { VTK_LINE, VTK_TRIANGLE }, VTK_WEDGE,
      { 1000, 1002, 1001, 1100, 1102, 1101 }, "" },
    ProductCase{ "LinePixel", { VTK_LINE, VTK_PIXEL }, VTK_HEXAHEDRON,
      { 1000, 1001, 1003, 1002, 1100, 1101, 1103, 1102 }, "" },
    ProductCase{ "LineQuad", { VTK_POLY_LINE, VTK_QUAD }, VTK_HEXAHEDRON,
      { 1000, 1001, 1002, 1003, 1100, 1101, 1102, 1103 }, "" },
    ProductCase{
      "TriangleVertex", { VTK_TRIANGLE, VTK_POLY_VERTEX }, VTK_TRIANGLE, { 1000, 1100, 1200 }, "" },
    ProductCase{ "TriangleLine", { VTK_TRIANGLE, VTK_LINE }, VTK_WEDGE,
      { 1000, 1200, 1100, 1001, 1201, 1101 }, "" },
    ProductCase{
      "PixelPolyVertex", { VTK_PIXEL, VTK_POLY_VERTEX }, VTK_QUAD, { 1000, 1100, 1300, 1200 }, "" },
    ProductCase{
      "PixelVertex", { VTK_PIXEL, VTK_VERTEX }, -1, {}, "8)Reconstruction of types 8 X 1" NV },
    ProductCase{ "PixelLine", { VTK_PIXEL, VTK_LINE }, VTK_HEXAHEDRON,
      { 1000, 1100, 1300, 1200, 1001, 1101, 1301, 1201 }, "" },
    ProductCase{ "QuadVertex", { VTK_QUAD, VTK_VERTEX }, VTK_QUAD, { 1000, 1100, 1200, 1300 }, "" },
    ProductCase{ "QuadLine", { VTK_QUAD, VTK_LINE }, VTK_HEXAHEDRON,
      { 1000, 1100, 1200, 1300, 1001, 1101, 1201, 1301 }, "" },
    ProductCase{
      "QuadTriangle", { VTK_QUAD, VTK_TRIANGLE }, -1, {}, "7)Reconstruction of types 9 X 5" NV },
    ProductCase{ "TriangleTriangle", { VTK_TRIANGLE, VTK_TRIANGLE }, -1, {},
      "6)Reconstruction of types 5 X 5" NV },
    ProductCase{ "LineHexahedron", { VTK_LINE, VTK_HEXAHEDRON }, -1, {},
      "5)Reconstruction of types 3 X 12" NV },
    ProductCase{
      "HexahedronFirst", { VTK_HEXAHEDRON, VTK_LINE }, -1, {}, "9)Reconstruction of types 12" NV },
    ProductCase{ "QuadraticEdges", { VTK_QUADRATIC_EDGE, VTK_QUADRATIC_EDGE }, VTK_BIQUADRATIC_QUAD,
      { 1000, 1100, 1101, 1001, 1200, 1102, 1201, 1002, 1202 }, "" },
    ProductCase{ "BiquadraticQuadEdge", { VTK_BIQUADRATIC_QUAD, VTK_QUADRATIC_EDGE },
      VTK_TRIQUADRATIC_HEXAHEDRON,
      { 1000, 1100, 1200, 1300, 1001, 1101, 1201, 1301, 1400, 1500, 1600, 1700, 1401, 1501, 1601,
        1701, 1002, 1102, 1202, 1302, 1702, 1502, 1402, 1602, 1800, 1801, 1802 },
      "" },
    ProductCase{ "BiquadraticQuadLine", { VTK_BIQUADRATIC_QUAD, VTK_LINE }, -1, {},
      "10)Reconstruction of types 28 X 3" NV },
    ProductCase{ "ThreeLines", { VTK_LINE, VTK_LINE, VTK_LINE }, VTK_HEXAHEDRON,
      { 1020, 11020, 11120, 1120, 1021, 11021, 11121, 1121 }, "" },
    ProductCase{ "LinesAndPolyVertex", { VTK_LINE, VTK_LINE, VTK_POLY_VERTEX }, VTK_QUAD,
      { 1020, 11020, 11120, 1120 }, "" },
    ProductCase{ "LinesAndTriangle", { VTK_LINE, VTK_LINE, VTK_TRIANGLE }, -1, {},
      "1)Reconstruction of types 3 X 3 X 5" NV },
    ProductCase{ "LineTriangleLine", { VTK_LINE, VTK_TRIANGLE, VTK_LINE }, -1, {},
      "2)Reconstruction of types 3 X 5" NV },
    ProductCase{ "QuadraticEdgeLineEdge", { VTK_QUADRATIC_EDGE, VTK_LINE, VTK_QUADRATIC_EDGE }, -1,
      {}, "2.1)Reconstruction of types 21 X 3 X 21" NV },
    ProductCase{ "TriangleFirstOfThree", { VTK_TRIANGLE, VTK_LINE, VTK_LINE }, -1, {},
      "3)Reconstruction of types 5" NV },
  };
  return cases;
}
#undef NV

/// Every combination that makes a cell: one case per product rule.
std::vector<ProductCase> ProductRules()
{
  std::vector<ProductCase> rules;
  std::copy_if(ProductTable().begin(), ProductTable().end(), std::back_inserter(rules),
    [](const ProductCase& c) { return c.Expected >= 0; });
  // Has no ids, because the orientation suite does not look at them; its point order has a test of
  // its own below. It is added here and not to the table, so the ProductCells suite does not run
  // it.
  rules.push_back(
    { "ThreeQuadraticEdges", { VTK_QUADRATIC_EDGE, VTK_QUADRATIC_EDGE, VTK_QUADRATIC_EDGE },
      VTK_TRIQUADRATIC_HEXAHEDRON, {}, "" });
  return rules;
}

// Used as the test name by gtest, so the names in a suite must be unique and purely alphanumeric.
std::string CaseName(const ::testing::TestParamInfo<ProductCase>& info)
{
  return info.param.Name;
}
}

INSTANTIATE_TEST_SUITE_P(Table, ProductCells, ::testing::ValuesIn(ProductTable()), CaseName);

TEST(ProductCells, ThreeQuadraticEdgesMakeATriquadraticHexahedron)
{
  // A quadratic edge lists its two ends first and its middle node last, so ids 0 and 1 are corners
  // and 2 is the midpoint.
  std::vector<vtkIdType> a{ 0, 1, 2 };
  std::vector<vtkIdType> b{ 0, 1, 2 };
  std::vector<vtkIdType> c{ 0, 1, 2 };
  std::vector<vtkIdType> ids;
  std::ostringstream log;
  // With 3 points in the second and third grids the id is 9a + 3b + c. The corner with a = 1, b =
  // 1, c = 0 is 12, and the same corner at c = 1 is 13.
  const int type = korva::TripleProduct({ VTK_QUADRATIC_EDGE, a.data(), 3 },
    { VTK_QUADRATIC_EDGE, b.data(), 3 }, { VTK_QUADRATIC_EDGE, c.data(), 3 }, 3, 3, ids, log);
  EXPECT_EQ(type, VTK_TRIQUADRATIC_HEXAHEDRON);
  ASSERT_EQ(ids.size(), 27u);
  // Corners first (a 27-point product uses every point once).
  EXPECT_EQ(std::vector<vtkIdType>(ids.begin(), ids.begin() + 8),
    (std::vector<vtkIdType>{ 0, 9, 12, 3, 1, 10, 13, 4 }));
  // Sorting and comparing with 0 to 26 shows that no point is missing or used twice, without
  // fixing the order of the 19 nodes after the corners.
  std::vector<vtkIdType> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<vtkIdType> all(27);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(sorted, all);
}

namespace
{
/// An unstructured chain of line (or vertex) cells along X through the given values.
vtkSmartPointer<vtkUnstructuredGrid> LineGrid(
  const std::vector<double>& xs, int cellType = VTK_LINE)
{
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  for (double x : xs)
  {
    points->InsertNextPoint(x, 0.0, 0.0);
  }
  grid->SetPoints(points);
  // A poly-line becomes one cell over all the points; otherwise each pair of neighbours becomes a
  // cell of its own.
  if (cellType == VTK_POLY_LINE)
  {
    std::vector<vtkIdType> ids(xs.size());
    std::iota(ids.begin(), ids.end(), 0);
    grid->InsertNextCell(VTK_POLY_LINE, static_cast<vtkIdType>(ids.size()), ids.data());
    return grid;
  }
  // Four values give the cells (0, 1), (1, 2) and (2, 3). With one value or none the loop does not
  // run and the grid has no cells.
  for (vtkIdType i = 0; i + 1 < static_cast<vtkIdType>(xs.size()); ++i)
  {
    const vtkIdType ids[2] = { i, i + 1 };
    grid->InsertNextCell(VTK_LINE, 2, ids);
  }
  return grid;
}

/// Two triangles over the unit square.
vtkSmartPointer<vtkUnstructuredGrid> TriangleGrid()
{
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  points->InsertNextPoint(1, 1, 0);
  points->InsertNextPoint(0, 1, 0);
  grid->SetPoints(points);
  // Both triangles turn counter-clockwise and share the diagonal from point 0 to point 2.
  const vtkIdType t0[3] = { 0, 1, 2 };
  const vtkIdType t1[3] = { 0, 2, 3 };
  grid->InsertNextCell(VTK_TRIANGLE, 3, t0);
  grid->InsertNextCell(VTK_TRIANGLE, 3, t1);
  return grid;
}

vtkSmartPointer<vtkImageData> Image(int nx, int ny, double spacing, double origin)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  // Extents include both ends, so nx points run from 0 to nx - 1. With ny = 1 the image is a row
  // along X.
  image->SetExtent(0, nx - 1, 0, ny - 1, 0, 0);
  image->SetSpacing(spacing, spacing, 1.0);
  image->SetOrigin(origin, origin, 0.0);
  return image;
}

/// A point array of one mode: value(i) at point i of the grid.
void AddModeArray(vtkDataSet* grid, const std::string& name, double (*value)(vtkIdType))
{
  // The values come through a plain function pointer, so callers can pass only lambdas that
  // capture nothing.
  vtkNew<vtkDoubleArray> array;
  array->SetName(name.c_str());
  array->SetNumberOfTuples(grid->GetNumberOfPoints());
  for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i)
  {
    array->SetValue(i, value(i));
  }
  grid->GetPointData()->AddArray(array);
}

vtkSmartPointer<vtkDataSet> Generate(Model* model)
{
  vtkSmartPointer<vtkDataSet> mesh;
  // GenerateSpace hands over a reference that the caller owns. TakeReference adopts it without
  // adding another, where a plain assignment would leave the mesh with one reference too many.
  mesh.TakeReference(vtkDataSet::SafeDownCast(model->GenerateSpace()));
  return mesh;
}

std::vector<vtkIdType> CellIds(vtkDataSet* mesh, vtkIdType cell)
{
  vtkNew<vtkIdList> ids;
  mesh->GetCellPoints(cell, ids);
  return std::vector<vtkIdType>(ids->begin(), ids->end());
}
}

TEST(MeshGeneration, TwoLineGridsGiveQuadsWithTheFirstGridSlowest)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  auto first = LineGrid({ 0.0, 1.0, 2.0 });
  auto second = LineGrid({ 10.0, 11.0, 12.0, 13.0 });
  model->SetDim(0, first, { "x" });
  model->SetDim(1, second, { "y" });
  model->SetSpace({ 0, 1 });
  auto mesh = Generate(model);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetNumberOfPoints(), 12);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 4; ++j)
    {
      double p[3];
      // The second grid has 4 points and varies fastest, so the pair (i, j) is point 4i + j; (2,
      // 3) is the last one, 11.
      mesh->GetPoint(4 * i + j, p);
      EXPECT_EQ(p[0], i);
      EXPECT_EQ(p[1], 10 + j);
      EXPECT_EQ(p[2], 0.0);
    }
  }
  ASSERT_EQ(mesh->GetNumberOfCells(), 6);
  EXPECT_EQ(mesh->GetCellType(0), VTK_QUAD);
  // The corners are (0, 0), (1, 0), (1, 1) and (0, 1) as pairs (i, j), which gives 0, 4, 5 and 1.
  EXPECT_EQ(CellIds(mesh, 0), (std::vector<vtkIdType>{ 0, 4, 5, 1 }));
}

TEST(MeshGeneration, TrianglesTimesALineGiveWedgesAndThreeLinesAHexahedron)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(3);
  auto triangles = TriangleGrid();
  auto line = LineGrid({ 0.0, 2.0 });
  model->SetDim(0, triangles, { "x", "y" });
  model->SetDim(1, line, { "z" });
  model->SetDim(2, LineGrid({ 0.0, 1.0 }), { "k" });
  // The third dimension is left out of the space, so it adds neither points nor cells to the
  // wedges.
  model->SetSpace({ 0, 1 });
  auto wedges = Generate(model);
  ASSERT_NE(wedges, nullptr);
  ASSERT_EQ(wedges->GetNumberOfCells(), 2);
  // Cell 1 comes from the triangle 0, 2, 3. With two points in the line the ids are 2i + j, so its
  // copy at z = 0 is 0, 4, 6, listed as 0, 6, 4 to keep the wedge's orientation; the copy at z = 2
  // adds 1 to each.
  EXPECT_EQ(wedges->GetCellType(1), VTK_WEDGE);
  // Points (x_i, y_i, z_j): the first three ids lie in the copy at z = 0.
  EXPECT_EQ(CellIds(wedges, 1), (std::vector<vtkIdType>{ 0, 6, 4, 1, 7, 5 }));
  double p[3];
  // Point 5 is 2 * 2 + 1: triangle point 2 at (1, 1), taken with the second line point at z = 2.
  wedges->GetPoint(5, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{ 1.0, 1.0, 2.0 }));

  vtkNew<Model> cube;
  cube->SetNumberOfKORVADims(3);
  for (int d = 0; d < 3; ++d)
  {
    cube->SetDim(d, LineGrid({ 0.0, 1.0 }), { std::string(1, "xyz"[d]) });
  }
  cube->SetSpace({ 0, 1, 2 });
  auto hexahedron = Generate(cube);
  ASSERT_NE(hexahedron, nullptr);
  EXPECT_EQ(hexahedron->GetNumberOfPoints(), 8);
  ASSERT_EQ(hexahedron->GetNumberOfCells(), 1);
  EXPECT_EQ(hexahedron->GetCellType(0), VTK_HEXAHEDRON);
  // With two points per line the id is 4a + 2b + c. The face at c = 0 is walked round as 0, 4, 6,
  // 2, and the opposite face follows with 1 added.
  EXPECT_EQ(CellIds(hexahedron, 0), (std::vector<vtkIdType>{ 0, 4, 6, 2, 1, 5, 7, 3 }));
}

TEST(MeshGeneration, UncoveredCombinationsReportTheirLineOnceAndGiveNoCell)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  // One coordinate each: the space of two two-coordinate grids would be refused for its four.
  model->SetDim(0, TriangleGrid(), { "x" });
  model->SetDim(1, TriangleGrid(), { "u" });
  model->SetSpace({ 0, 1 });
  vtkNew<vtkStringOutputWindow> messages;
  // The output window is global to the process, so it is put back right after the mesh is made.
  // Otherwise messages of later tests would end up in this string.
  vtkOutputWindow::SetInstance(messages);
  // Standard output is caught as well, to show that the diagnostic goes through the VTK window and
  // is not printed beside it.
  testing::internal::CaptureStdout();
  auto mesh = Generate(model);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  vtkOutputWindow::SetInstance(nullptr);
  const std::string out = messages->GetOutput();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetNumberOfCells(), 0);
  // The points are the full product, 4 * 4 = 16, even though no pair of cells could be combined.
  EXPECT_EQ(mesh->GetNumberOfPoints(), 16);
  std::size_t lines = 0;
  // The search resumes one character after the last hit, so a repeated message would be counted
  // again.
  for (std::size_t at = out.find("6)Reconstruction of types 5 X 5"); at != std::string::npos;
       at = out.find("6)Reconstruction of types 5 X 5", at + 1))
  {
    ++lines;
  }
  // Four pairs of cells, one combination of types: told once.
  EXPECT_EQ(lines, 1u) << out;
}

TEST(MeshGeneration, TheProductMeshIsBuiltOnceForTheSameSpace)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(3);
  model->SetDim(0, LineGrid({ 0.0, 1.0, 2.0 }), { "x" });
  model->SetDim(1, LineGrid({ 0.0, 1.0 }), { "y" });
  model->SetDim(2, LineGrid({ 0.0, 1.0, 2.0, 3.0 }), { "k" });
  model->SetSpace({ 0, 1 });
  auto first = Generate(model);
  vtkPoints* cached = model->CachedPoints();
  // Moves the position in the dimension outside the space. The mesh does not depend on it, so the
  // cached points must survive.
  model->SetPosOfEachDimension(2, 0, 2.0);
  auto second = Generate(model);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(model->CachedPoints(), cached);
  EXPECT_EQ(vtkPointSet::SafeDownCast(second)->GetPoints(), cached);

  model->SetSpace({ 0, 2 });
  auto third = Generate(model);
  ASSERT_NE(third, nullptr);
  // The comparison of addresses is sound because the second mesh still holds the old points: their
  // memory cannot have been reused for the new ones.
  EXPECT_NE(model->CachedPoints(), cached);
  // The space is now x times k, with 3 * 4 points.
  EXPECT_EQ(third->GetNumberOfPoints(), 12);

  // With no space dimension at all the output shrinks to one point in one vertex cell, not to an
  // empty or null mesh.
  model->SetSpace({});
  auto none = Generate(model);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetNumberOfPoints(), 1);
  ASSERT_EQ(none->GetNumberOfCells(), 1);
  EXPECT_EQ(none->GetCellType(0), VTK_VERTEX);
}

TEST(MeshGeneration, RectilinearAndUniformOutputsFromImageGrids)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  // Five points from 1.0 in steps of 0.5, that is 1.0 to 3.0. The rectilinear output must spell
  // these out as coordinates.
  auto image = Image(5, 1, 0.5, 1.0);
  auto rectilinear = vtkSmartPointer<vtkRectilinearGrid>::New();
  vtkNew<vtkDoubleArray> y;
  for (double v : { 0.0, 2.0, 3.0 })
  {
    y->InsertNextValue(v);
  }
  rectilinear->SetDimensions(3, 1, 1);
  rectilinear->SetXCoordinates(y);
  model->SetDim(0, image, { "x" });
  model->SetDim(1, rectilinear, { "y" });
  model->SetSpace({ 0, 1 });
  // One rectilinear factor is enough to make the output rectilinear; the second half of the test
  // has two images and gets a uniform grid.
  ASSERT_EQ(model->ReadOutputType(), VTK_RECTILINEAR_GRID);
  auto rectilinearMesh = Generate(model);
  auto* grid = vtkRectilinearGrid::SafeDownCast(rectilinearMesh);
  ASSERT_NE(grid, nullptr);
  int dims[3];
  grid->GetDimensions(dims);
  EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{ 5, 3, 1 }));
  vtkDataArray* x = grid->GetXCoordinates();
  ASSERT_EQ(x->GetNumberOfTuples(), 5);
  for (int n = 0; n < 5; ++n)
  {
    EXPECT_DOUBLE_EQ(x->GetTuple1(n), 1.0 + 0.5 * n);
  }
  EXPECT_DOUBLE_EQ(grid->GetYCoordinates()->GetTuple1(2), 3.0);

  vtkNew<Model> images;
  images->SetNumberOfKORVADims(2);
  images->SetDim(0, Image(3, 4, 0.5, 1.0), { "x", "y" });
  images->SetDim(1, Image(6, 1, 0.2, -1.0), { "z" });
  images->SetSpace({ 0, 1 });
  ASSERT_EQ(images->ReadOutputType(), VTK_UNIFORM_GRID);
  auto uniformMesh = Generate(images);
  auto* uniform = vtkUniformGrid::SafeDownCast(uniformMesh);
  ASSERT_NE(uniform, nullptr);
  int extent[6];
  uniform->GetExtent(extent);
  // The first image fills the X and Y axes with its 3 by 4 points, and the 6 points of the second
  // image, a row along its own X, become the Z axis.
  EXPECT_EQ(std::vector<int>(extent, extent + 6), (std::vector<int>{ 0, 2, 0, 3, 0, 5 }));
  EXPECT_DOUBLE_EQ(uniform->GetSpacing()[2], 0.2);
  EXPECT_DOUBLE_EQ(uniform->GetOrigin()[2], -1.0);
}

namespace
{
/// A rectilinear row of n points at scale i^1.5.
vtkSmartPointer<vtkDataSet> RectilinearRow(int n, double scale)
{
  auto row = vtkSmartPointer<vtkRectilinearGrid>::New();
  vtkNew<vtkDoubleArray> x;
  for (int i = 0; i < n; ++i)
  {
    // The spacing grows along the row, so values taken from the wrong position show. Scale 0.25
    // and three points give about 0, 0.25 and 0.707.
    x->InsertNextValue(scale * std::pow(i, 1.5));
  }
  row->SetDimensions(n, 1, 1);
  row->SetXCoordinates(x);
  return row;
}

// Has the same signature as RectilinearRow, so that either can be stored in ThinCase::Row.
vtkSmartPointer<vtkDataSet> ImageRow(int n, double scale)
{
  return Image(n, 1, scale, 0.0);
}

/// Adds the modes U_0 (points) and Q_0 (cells), their values a multiple of scale.
void AddPointAndCellModes(vtkDataSet* grid, double scale)
{
  // With scale 3 the points get 3, 6, 9 and the cells 3.5, 6.5. The extra half keeps point values
  // and cell values from being mistaken for each other.
  for (const bool points : { true, false })
  {
    vtkNew<vtkDoubleArray> mode;
    mode->SetName(points ? "U_0" : "Q_0");
    const vtkIdType count = points ? grid->GetNumberOfPoints() : grid->GetNumberOfCells();
    for (vtkIdType i = 0; i < count; ++i)
    {
      mode->InsertNextValue(scale * (i + 1) + (points ? 0.0 : 0.5));
    }
    (points ? static_cast<vtkDataSetAttributes*>(grid->GetPointData())
            : static_cast<vtkDataSetAttributes*>(grid->GetCellData()))
      ->AddArray(mode);
  }
}

struct ThinCase
{
  const char* Name;
  vtkSmartPointer<vtkDataSet> (*Row)(int, double);
  // X and Y count points, so the output has X - 1 by Y - 1 cells.
  int X;
  int Y;
  int Pieces;
};
}

// Pieces of a structured output with fewer cells along y than pieces: no piece is flat where
// the whole is not, each cell is in one piece, with the whole output's point and cell values.
TEST(MeshGeneration, StructuredPiecesOfThinOutputsAreWholeCellsWithTheirValues)
{
  // Along y there are two rows of cells for three pieces, or one row for three, or three rows for
  // five, so some pieces have to stay empty. The 2 x 3 case is also a single cell wide along x.
  const ThinCase cases[] = { { "rectilinear 50 x 3", &RectilinearRow, 50, 3, 3 },
    { "uniform 50 x 3", &ImageRow, 50, 3, 3 }, { "rectilinear 30 x 2", &RectilinearRow, 30, 2, 3 },
    { "rectilinear 2 x 3", &RectilinearRow, 2, 3, 3 }, { "uniform 3 x 4", &ImageRow, 3, 4, 5 } };
  for (const ThinCase& thin : cases)
  {
    SCOPED_TRACE(thin.Name);
    vtkNew<Model> model;
    model->SetNumberOfKORVADims(2);
    auto x = thin.Row(thin.X, 0.5);
    auto y = thin.Row(thin.Y, 0.25);
    AddPointAndCellModes(x, 1.0);
    AddPointAndCellModes(y, 3.0);
    model->SetDim(0, x, { "x" });
    model->SetDim(1, y, { "y" });
    model->SetFields({ { "U", 1 } }, { { "Q", 1 } });
    model->SetSpace({ 0, 1 });
    // Made before any piece is requested; its values are the reference for every piece.
    auto whole = Generate(model);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->GetCellData()->GetArray("Q"), nullptr);
    const int cellsX = thin.X - 1;
    std::vector<int> covered(static_cast<std::size_t>(whole->GetNumberOfCells()), 0);
    for (int piece = 0; piece < thin.Pieces; ++piece)
    {
      SCOPED_TRACE(piece);
      model->SetPiece(piece, thin.Pieces, 0);
      auto part = Generate(model);
      ASSERT_NE(part, nullptr);
      // An empty piece is accepted here. Cells that went missing because of it would show in the
      // coverage count at the end.
      if (part->GetNumberOfPoints() == 0)
      {
        continue;
      }
      int extent[6];
      auto* rectilinear = vtkRectilinearGrid::SafeDownCast(part);
      auto* image = vtkImageData::SafeDownCast(part);
      ASSERT_TRUE(rectilinear || image);
      rectilinear ? rectilinear->GetExtent(extent) : image->GetExtent(extent);
      const int pieceX = extent[1] - extent[0];
      ASSERT_GT(pieceX, 0) << "a piece flat along x";
      ASSERT_GT(extent[3] - extent[2], 0) << "a piece flat along y";
      for (const bool points : { true, false })
      {
        vtkDataArray* got = points ? part->GetPointData()->GetArray("U")
                                   : part->GetCellData()->GetArray("Q");
        vtkDataArray* want = points ? whole->GetPointData()->GetArray("U")
                                    : whole->GetCellData()->GetArray("Q");
        ASSERT_NE(got, nullptr);
        // A row of points is one longer than a row of cells, and the index arithmetic below
        // depends on which of the two is being walked.
        const int rowX = points ? pieceX + 1 : pieceX;
        ASSERT_EQ(got->GetNumberOfTuples(),
          points ? part->GetNumberOfPoints() : part->GetNumberOfCells());
        for (vtkIdType t = 0; t < got->GetNumberOfTuples(); ++t)
        {
          // Turns the position in the piece into a position in the whole through the extent. In
          // the 50 x 3 case, a piece of full width starting at y row 1 has its point 50 at i = 0,
          // j = 2, which is point 2 * 50 + 0 = 100 of the whole.
          const vtkIdType i = extent[0] + t % rowX;
          const vtkIdType j = extent[2] + t / rowX;
          const vtkIdType at = j * (points ? thin.X : cellsX) + i;
          EXPECT_EQ(got->GetTuple1(t), want->GetTuple1(at)) << (points ? "U" : "Q") << " " << t;
          if (!points)
          {
            // Only cells are counted, since neighbouring pieces share the points on their common
            // border.
            ++covered[static_cast<std::size_t>(at)];
          }
        }
      }
    }
    // Counting the entries equal to 1 catches both a cell in no piece and a cell in two pieces.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), whole->GetNumberOfCells());
    model->SetPiece(0, 1, 0);
  }
}

TEST(MeshGeneration, BasisNamesAreTheSpaceCoordinatesWithUnits)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  model->SetDim(0, LineGrid({ 0.0, 1.0 }), { "x" });
  model->SetDim(1, LineGrid({ 0.0, 1.0 }), { "y" });
  // Units are set for the second dimension only; the first is expected to show "m" without being
  // given any.
  model->SetUnits(1, { "s" });
  model->SetSpace({ 0, 1 });
  auto mesh = Generate(model);
  ASSERT_NE(mesh, nullptr);
  const char* u = nullptr;
  const char* v = nullptr;
  const char* w = nullptr;
  vtkPVChangeOfBasisHelper::GetBasisName(mesh, u, v, w);
  EXPECT_STREQ(u, "x m");
  EXPECT_STREQ(v, "y s");
  // The space has two dimensions, so there must be no third name, not even an empty one.
  EXPECT_EQ(w, nullptr);
}

TEST(MeshGeneration, MoreThanThreeSpaceDimsFailWithAnError)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(4);
  for (int d = 0; d < 4; ++d)
  {
    model->SetDim(d, LineGrid({ 0.0, 1.0 }), { "c" + std::to_string(d) });
  }
  model->SetSpace({ 0, 1, 2, 3 });
  // The error is expected, so its message is silenced for this one call and messages are switched
  // on again right after it.
  vtkObject::GlobalWarningDisplayOff();
  EXPECT_EQ(model->GenerateSpace(), nullptr);
  vtkObject::GlobalWarningDisplayOn();
}

namespace
{
/// One positively oriented cell of the given type: 1-D cells run along +X (length 2),
/// 2-D cells turn counter-clockwise in the XY plane (unit square or half of it).
vtkSmartPointer<vtkUnstructuredGrid> UnitCell(int type)
{
  // The sizes that follow from these points are 2 for the line types, 1 for the pixel and quads,
  // and 0.5 for the triangle. The lines start at 1 and not at 0, so the origin has no special part
  // in the result.
  std::vector<std::array<double, 2>> points;
  switch (type)
  {
    case VTK_VERTEX:
    case VTK_POLY_VERTEX:
      points = { { 0.5, 0.0 } };
      break;
    case VTK_LINE:
    case VTK_POLY_LINE:
      points = { { 1.0, 0.0 }, { 3.0, 0.0 } };
      break;
    case VTK_QUADRATIC_EDGE:
      // The middle node comes last, after both ends, as VTK orders a quadratic edge.
      points = { { 1.0, 0.0 }, { 3.0, 0.0 }, { 2.0, 0.0 } };
      break;
    case VTK_TRIANGLE:
      points = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 0.0, 1.0 } };
      break;
    case VTK_PIXEL:
      // A pixel lists its corners row by row, so the last two are swapped compared with the quad
      // below.
      points = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 0.0, 1.0 }, { 1.0, 1.0 } };
      break;
    case VTK_QUAD:
      points = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 1.0, 1.0 }, { 0.0, 1.0 } };
      break;
    case VTK_BIQUADRATIC_QUAD:
      // Four corners, then the middles of the four sides, then the centre.
      points = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 1.0, 1.0 }, { 0.0, 1.0 }, { 0.5, 0.0 }, { 1.0, 0.5 },
        { 0.5, 1.0 }, { 0.0, 0.5 }, { 0.5, 0.5 } };
      break;
    default:
      break;
  }
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> coordinates;
  for (const auto& p : points)
  {
    coordinates->InsertNextPoint(p[0], p[1], 0.0);
  }
  grid->SetPoints(coordinates);
  std::vector<vtkIdType> ids(points.size());
  std::iota(ids.begin(), ids.end(), 0);
  grid->InsertNextCell(type, static_cast<vtkIdType>(ids.size()), ids.data());
  return grid;
}

/// The linear cell on the corners of a quadratic cell, after checking that every other node
/// sits where the corner cell's parametric map puts it (so the corners carry the orientation).
vtkSmartPointer<vtkUnstructuredGrid> CornerCell(vtkCell* cell)
{
  const int type = cell->GetCellDimension() == 3 ? VTK_HEXAHEDRON
    : cell->GetCellDimension() == 2              ? VTK_QUAD
                                                 : VTK_LINE;
  // VTK's quadratic cells list their corners before the other nodes, so the first 2, 4 or 8 points
  // are enough to build the linear cell.
  const vtkIdType corners = type == VTK_HEXAHEDRON ? 8 : type == VTK_QUAD ? 4 : 2;
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  std::vector<vtkIdType> ids;
  for (vtkIdType k = 0; k < corners; ++k)
  {
    points->InsertNextPoint(cell->GetPoints()->GetPoint(k));
    ids.push_back(k);
  }
  grid->SetPoints(points);
  grid->InsertNextCell(type, corners, ids.data());
  // Holds three parametric coordinates per node, hence the offset 3 * k below.
  const double* pcoords = cell->GetParametricCoords();
  for (vtkIdType k = corners; k < cell->GetNumberOfPoints(); ++k)
  {
    int subId = 0;
    double x[3];
    std::vector<double> weights(corners);
    grid->GetCell(0)->EvaluateLocation(
      subId, const_cast<double*>(pcoords + 3 * k), x, weights.data());
    const double* node = cell->GetPoints()->GetPoint(k);
    for (int a = 0; a < 3; ++a)
    {
      // A node in the wrong place fails here. Without this check a product with its corners right
      // and its other nodes mixed up would still give the right size.
      EXPECT_NEAR(node[a], x[a], 1e-12) << "node " << k;
    }
  }
  return grid;
}

/// Size of a cell as vtkCellSizeFilter measures it (signed volumes); areas take the sign of
/// the normal along the axis the cell is flat in, so that a clockwise face counts negative.
double SignedMeasure(vtkDataSet* mesh, vtkIdType cell)
{
  vtkCell* c = mesh->GetCell(cell);
  if (!c->IsLinear())
  {
    // Recurses once at most, since the corner cell is linear.
    return SignedMeasure(CornerCell(c), 0);
  }
  vtkNew<vtkCellSizeFilter> sizes;
  sizes->SetInputData(mesh);
  sizes->Update();
  // Indexed by the dimension of the cell: the filter stores sizes in a separate array for each
  // dimension.
  const char* names[] = { "VertexCount", "Length", "Area", "Volume" };
  const double size = vtkDataSet::SafeDownCast(sizes->GetOutput())
                        ->GetCellData()
                        ->GetArray(names[c->GetCellDimension()])
                        ->GetTuple1(cell);
  if (c->GetCellDimension() != 2)
  {
    return size;
  }
  // A pixel lists its corners row by row, other faces along their boundary.
  std::vector<vtkIdType> order(c->GetNumberOfPoints());
  std::iota(order.begin(), order.end(), 0);
  if (c->GetCellType() == VTK_PIXEL)
  {
    // Puts the pixel's corners in boundary order. In row order the outline would cross itself and
    // the normal would be meaningless.
    order = { 0, 1, 3, 2 };
  }
  vtkNew<vtkPoints> boundary;
  for (vtkIdType k : order)
  {
    boundary->InsertNextPoint(c->GetPoints()->GetPoint(k));
  }
  double normal[3];
  vtkPolygon::ComputeNormal(boundary, normal);
  const auto byMagnitude = [](double a, double b) { return std::fabs(a) < std::fabs(b); };
  // Picks the largest component of the normal with its sign. A clockwise unit square in the XY
  // plane has the normal (0, 0, -1), so its area is returned as -1.
  return *std::max_element(normal, normal + 3, byMagnitude) > 0 ? size : -size;
}

}

class ProductOrientation : public ::testing::TestWithParam<ProductCase>
{
};

// Every product rule on positively oriented factor cells: the product cell's signed measure is
// the product of the factors' measures (a vertex counts 1), never negative.
TEST_P(ProductOrientation, ProductCellsKeepTheFactorsOrientation)
{
  const ProductCase& c = GetParam();
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(static_cast<int>(c.Types.size()));
  double expected = 1.0;
  std::vector<int> space;
  for (std::size_t k = 0; k < c.Types.size(); ++k)
  {
    auto factor = UnitCell(c.Types[k]);
    // A two-dimensional factor needs a coordinate for each of its directions: as first factor it
    // gets u1 and u2, where a line gets just u.
    const bool flat = vtkCellTypes::GetDimension(c.Types[k]) == 2;
    const std::string name(1, "uvw"[k]);
    model->SetDim(static_cast<int>(k), factor,
      flat ? std::vector<std::string>{ name + "1", name + "2" } : std::vector<std::string>{ name });
    // A triangle times a line expects 0.5 * 2 = 1, and three lines expect 2 * 2 * 2 = 8.
    expected *= SignedMeasure(factor, 0);
    space.push_back(static_cast<int>(k));
  }
  model->SetSpace(space);
  auto mesh = Generate(model);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetNumberOfCells(), 1);
  EXPECT_EQ(mesh->GetCellType(0), c.Expected);
  // 64-bit storage even for ids that fit in 32 bits: VTK's bounds and buffer loops copy every
  // cell of 32-bit storage into a list first.
  EXPECT_TRUE(vtkUnstructuredGrid::SafeDownCast(mesh)->GetCells()->IsStorage64Bit());
  // Makes sure the factors themselves are positively oriented; with a positive expectation, the
  // comparison below also fails for an inverted product cell.
  EXPECT_GT(expected, 0.0);
  EXPECT_NEAR(SignedMeasure(mesh, 0), expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
  EveryRule, ProductOrientation, ::testing::ValuesIn(ProductRules()), CaseName);

TEST(Reconstruction, ZeroPaddedModeNamesBelowTenAndPlainNamesAbove)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(1);
  auto grid = LineGrid({ 0.0, 1.0 });
  for (int m = 0; m < 12; ++m)
  {
    // Gives U_00 to U_09 and then U_10 and U_11, so the padded and the plain form occur in one
    // field.
    const std::string name = m < 10 ? "U_0" + std::to_string(m) : "U_" + std::to_string(m);
    vtkNew<vtkDoubleArray> array;
    array->SetName(name.c_str());
    array->SetNumberOfTuples(2);
    array->Fill(m + 1.0);
    grid->GetPointData()->AddArray(array);
  }
  // If this array were taken for mode 10 in place of U_10, whose value is 11, the sum would be
  // 1067 and not 78.
  AddModeArray(grid, "U_010", [](vtkIdType) { return 1000.0; }); // never mode 10
  model->SetDim(0, grid, { "x" });
  model->SetFields({ { "U", 12 } }, {});
  model->SetSpace({ 0 });
  auto mesh = Generate(model);
  ASSERT_NE(mesh, nullptr);
  vtkDataArray* u = mesh->GetPointData()->GetArray("U");
  ASSERT_NE(u, nullptr);
  EXPECT_DOUBLE_EQ(u->GetTuple1(0), 78.0); // 1 + 2 + ... + 12
  EXPECT_DOUBLE_EQ(u->GetTuple1(1), 78.0);
}

TEST(Reconstruction, ModeArraysOfTheWrongSizeLeaveTheFieldOutWithOneReport)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  auto space = LineGrid({ 0.0, 1.0, 2.0 });
  auto fixed = LineGrid({ 0.0, 1.0 });
  // V has a proper array in both grids and serves as the control: a fault in U must not take V
  // with it.
  AddModeArray(space, "U_0", [](vtkIdType i) { return 1.0 + i; });
  AddModeArray(space, "V_0", [](vtkIdType i) { return 2.0 + i; });
  vtkNew<vtkDoubleArray> shortArray; // one value for a grid of two points
  shortArray->SetName("U_0");
  shortArray->InsertNextValue(5.0);
  fixed->GetPointData()->AddArray(shortArray);
  AddModeArray(fixed, "V_0", [](vtkIdType) { return 3.0; });
  model->SetDim(0, space, { "x" });
  model->SetDim(1, fixed, { "k" });
  model->SetFields({ { "U", 1 }, { "V", 1 } }, {});
  model->SetSpace({ 0 });

  vtkNew<vtkStringOutputWindow> errors;
  vtkOutputWindow::SetInstance(errors);
  auto mesh = Generate(model);
  // The mesh is generated twice with the same fault, so that a report repeated on each pass would
  // be noticed.
  auto again = Generate(model);
  vtkOutputWindow::SetInstance(nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPointData()->GetArray("U"), nullptr);
  vtkDataArray* v = mesh->GetPointData()->GetArray("V");
  ASSERT_NE(v, nullptr);
  // At the third point V is (2 + 2) from the space grid times 3 from the fixed one.
  EXPECT_DOUBLE_EQ(v->GetTuple1(2), 12.0);
  const std::string text = errors->GetOutput();
  EXPECT_NE(text.find("The point field U is left out"), std::string::npos) << text;
  // The first and the last occurrence are the same one, so the message appears exactly once.
  EXPECT_EQ(
    text.find("The point field U is left out"), text.rfind("The point field U is left out"));
}

TEST(Reconstruction, InterpolationInALongPolyLineCell)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(2);
  std::vector<double> xs(80);
  std::iota(xs.begin(), xs.end(), 0.0);
  // The position asked for lies far inside a single cell, so the right segment has to be found
  // among its 79.
  auto fixed = LineGrid(xs, VTK_POLY_LINE); // one cell of 80 points
  AddModeArray(fixed, "U_0", [](vtkIdType i) { return 2.0 * i; });
  auto space = LineGrid({ 0.0, 1.0 });
  AddModeArray(space, "U_0", [](vtkIdType) { return 1.0; });
  model->SetDim(0, space, { "x" });
  model->SetDim(1, fixed, { "k" });
  model->SetFields({ { "U", 1 } }, {});
  model->SetSpace({ 0 });
  model->UseInterpolationOn();
  // Between the points 60 and 61 the mode goes from 120 to 122, so a quarter of the way gives
  // 120.5. The mode holds even numbers only, so taking the nearest point could not give this
  // value.
  model->SetPosOfEachDimension(1, 0, 60.25);
  auto mesh = Generate(model);
  ASSERT_NE(mesh, nullptr);
  vtkDataArray* u = mesh->GetPointData()->GetArray("U");
  ASSERT_NE(u, nullptr);
  EXPECT_NEAR(u->GetTuple1(0), 120.5, 1e-9);
}
