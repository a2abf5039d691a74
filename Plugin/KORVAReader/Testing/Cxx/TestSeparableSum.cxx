// The separated sum as matrix products against plain mode-by-mode sums of random factors.
#include "KORVATestData.h"
#include "KORVATestObjects.h"
#include "blashelper.h"
#include "separablesum.h"
#include "vtkKORVAGeneralSettings.h"

#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkIdList.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStructuredGrid.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

using korvatest::Model;

namespace
{
/// Tolerance of a sum of n terms whose magnitudes add up to scale.
template <typename Value>
double Rounding(double scale, std::size_t n)
{
  return 8.0 * static_cast<double>(n + 1) * std::numeric_limits<Value>::epsilon() *
    std::max(1.0, scale);
}

struct UnitCase
{
  int Count;
  std::size_t Stride;
  bool Accumulate;
};

/// Random column-major factors, the product through SeparableSum in two slab ranges, and the
/// plain sum of the modes [first, first + count) tuple by tuple.
template <typename Value>
void CheckUnitCase(const UnitCase& c)
{
  SCOPED_TRACE(::testing::Message()
    << "factors " << c.Count << " stride " << c.Stride << (c.Accumulate ? " accumulating" : ""));
  std::mt19937 random(7 + c.Count);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const std::size_t modes = 6;
  const std::size_t first = 1;
  const std::size_t count = 4;
  const std::size_t sizes[3] = { 5, 4, 3 };
  korva::SeparableFactors<Value> factors;
  factors.Count = c.Count;
  factors.Modes = modes;
  std::vector<std::vector<Value>> matrices(3);
  for (int s = 0; s < c.Count; ++s)
  {
    factors.Rows[s] = sizes[s];
    for (std::size_t n = 0; n < sizes[s] * modes; ++n)
    {
      matrices[s].push_back(static_cast<Value>(value(random)));
    }
    factors.Matrix[s] = matrices[s].data();
  }
  std::vector<Value> w(modes);
  for (Value& x : w)
  {
    x = static_cast<Value>(value(random));
  }
  const std::size_t tuples = factors.OuterRows() * factors.SlabTuples();
  // Values between the strided outputs and, without accumulation, the outputs themselves must
  // never be read: they start as NaN.
  const Value nan = std::numeric_limits<Value>::quiet_NaN();
  std::vector<Value> out(tuples * c.Stride, nan);
  for (std::size_t t = 0; c.Accumulate && t < tuples; ++t)
  {
    out[t * c.Stride] = static_cast<Value>(t);
  }
  const std::size_t half = factors.OuterRows() / 2;
  korva::SeparableSum(factors, w.data(), first, count, c.Accumulate, out.data(), c.Stride, 0, half);
  korva::SeparableSum(
    factors, w.data(), first, count, c.Accumulate, out.data(), c.Stride, half, factors.OuterRows());

  for (std::size_t t = 0; t < tuples; ++t)
  {
    const std::size_t index[3] = { t / (factors.SlabTuples()), (t / sizes[2]) % sizes[1],
      t % sizes[2] };
    std::size_t at[3] = { 0, 0, 0 };
    if (c.Count == 1)
    {
      at[0] = t;
    }
    else if (c.Count == 2)
    {
      at[0] = t / sizes[1];
      at[1] = t % sizes[1];
    }
    else if (c.Count == 3)
    {
      std::copy(index, index + 3, at);
    }
    double expected = c.Accumulate ? static_cast<double>(t) : 0.0;
    double scale = std::fabs(expected);
    for (std::size_t k = first; k < first + count; ++k)
    {
      double term = w[k];
      for (int s = 0; s < c.Count; ++s)
      {
        term *= matrices[s][k * sizes[s] + at[s]];
      }
      expected += term;
      scale += std::fabs(term);
    }
    ASSERT_NEAR(out[t * c.Stride], expected, Rounding<Value>(scale, count)) << "tuple " << t;
    for (std::size_t gap = 1; gap < c.Stride; ++gap)
    {
      ASSERT_TRUE(std::isnan(out[t * c.Stride + gap])) << "value between tuples written";
    }
  }
}
}

TEST(SeparableSum, ProductsEqualThePlainSumOfTheModes)
{
  for (int count = 0; count <= 3; ++count)
  {
    for (std::size_t stride : { 1, 3 })
    {
      for (bool accumulate : { false, true })
      {
        CheckUnitCase<float>({ count, stride, accumulate });
        CheckUnitCase<double>({ count, stride, accumulate });
      }
    }
  }
}

TEST(SeparableSum, GatheredFactorsAreColumnMajorPerComponentWithOnesForMissingModes)
{
  const std::vector<double> mode0 = { 1, 2, 3, 4, 5, 6 }; // 3 rows of 2 components
  const std::vector<double> mode2 = { 7, 8, 9, 10, 11, 12 };
  // Gathered in two column ranges.
  const std::vector<const double*> columns = { mode0.data(), nullptr, mode2.data() };
  std::vector<double> matrix(18);
  korva::GatherFactor(columns, 3, 2, 1, 3, matrix.data());
  korva::GatherFactor(columns, 3, 2, 0, 1, matrix.data());
  EXPECT_EQ(matrix,
    (std::vector<double>{ 1, 3, 5, 1, 1, 1, 7, 9, 11, // component 0
      2, 4, 6, 1, 1, 1, 8, 10, 12 }));                // component 1
}

namespace
{
enum class Kind
{
  Lines,       // unstructured line grids: unstructured output, first grid slowest
  Rectilinear, // 1-D rectilinear grids: first axis fastest
  Images,      // 1-D images: uniform output, first axis fastest
  Structured,  // one curvilinear grid: structured output
  Poly         // one poly-data grid of vertices
};

struct ModelCase
{
  const char* Name;
  Kind Grids;
  int SpaceDims;
  int Components;
  bool Single;
  bool Interpolate;
  bool Expand;
  int Modes = 5; // more than the 6 rows of the first grid: three factors are summed by slabs
  int Points = 6; // of the first space grid; each next one has one fewer
  int Threads = 0; // of the reconstruction; 0: all cores
};

/// Sets the reconstruction threads for the life of the object.
class ReconstructionThreadsScope
{
public:
  explicit ReconstructionThreadsScope(int threads)
    : Saved(vtkKORVAGeneralSettings::GetInstance()->GetReconstructionThreads())
  {
    vtkKORVAGeneralSettings::GetInstance()->SetReconstructionThreads(threads);
  }
  ~ReconstructionThreadsScope()
  {
    vtkKORVAGeneralSettings::GetInstance()->SetReconstructionThreads(this->Saved);
  }
  ReconstructionThreadsScope(const ReconstructionThreadsScope&) = delete;
  ReconstructionThreadsScope& operator=(const ReconstructionThreadsScope&) = delete;

private:
  const int Saved;
};

std::ostream& operator<<(std::ostream& os, const ModelCase& c)
{
  return os << c.Name;
}

vtkSmartPointer<vtkDataSet> Grid(Kind kind, int n, double origin)
{
  if (kind == Kind::Images)
  {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(0, n - 1, 0, 0, 0, 0);
    image->SetOrigin(origin, 0.0, 0.0);
    return image;
  }
  if (kind == Kind::Rectilinear)
  {
    auto grid = vtkSmartPointer<vtkRectilinearGrid>::New();
    grid->SetDimensions(n, 1, 1);
    vtkNew<vtkDoubleArray> x;
    vtkNew<vtkDoubleArray> zero;
    for (int i = 0; i < n; ++i)
    {
      x->InsertNextValue(origin + i);
    }
    zero->InsertNextValue(0.0);
    grid->SetXCoordinates(x);
    grid->SetYCoordinates(zero);
    grid->SetZCoordinates(zero);
    return grid;
  }
  vtkNew<vtkPoints> points;
  for (int i = 0; i < n; ++i)
  {
    points->InsertNextPoint(origin + i, 0.0, 0.0);
  }
  if (kind == Kind::Structured)
  {
    auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
    grid->SetDimensions(n, 1, 1);
    grid->SetPoints(points);
    return grid;
  }
  if (kind == Kind::Poly)
  {
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    vtkNew<vtkCellArray> vertices;
    for (vtkIdType i = 0; i < n; ++i)
    {
      vertices->InsertNextCell(1, &i);
    }
    poly->SetVerts(vertices);
    return poly;
  }
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  grid->SetPoints(points);
  for (vtkIdType i = 0; i + 1 < n; ++i)
  {
    const vtkIdType ids[2] = { i, i + 1 };
    grid->InsertNextCell(VTK_LINE, 2, ids);
  }
  return grid;
}

/// Random mode arrays U_m (points) and C_m (cells) on a grid, except the listed modes.
void AddRandomModes(vtkDataSet* grid, const ModelCase& c, int modes, std::mt19937& random,
  const std::vector<int>& missing)
{
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int m = 0; m < modes; ++m)
  {
    if (std::find(missing.begin(), missing.end(), m) != missing.end())
    {
      continue;
    }
    for (bool points : { true, false })
    {
      vtkSmartPointer<vtkDataArray> array;
      if (c.Single)
      {
        array = vtkSmartPointer<vtkFloatArray>::New();
      }
      else
      {
        array = vtkSmartPointer<vtkDoubleArray>::New();
      }
      array->SetName(((points ? "U_" : "C_") + std::to_string(m)).c_str());
      array->SetNumberOfComponents(c.Components);
      array->SetNumberOfTuples(points ? grid->GetNumberOfPoints() : grid->GetNumberOfCells());
      for (vtkIdType n = 0; n < array->GetNumberOfValues(); ++n)
      {
        array->SetVariantValue(n, value(random));
      }
      (points ? static_cast<vtkDataSetAttributes*>(grid->GetPointData()) : grid->GetCellData())
        ->AddArray(array);
    }
  }
}

/// The plain sum of every mode, value by value, in the output's tuple order.
void CheckAgainstPlainSum(const ModelCase& c, const std::vector<vtkDataSet*>& space,
  vtkDataSet* fixed, vtkDataArray* output, bool points, int modes, int fixedNode, vtkDataSet* mesh)
{
  const char* prefix = points ? "U_" : "C_";
  const auto entities = [points](vtkDataSet* g)
  { return static_cast<int>(points ? g->GetNumberOfPoints() : g->GetNumberOfCells()); };
  // Each grid's mode arrays, looked up once: the sum below visits them for every value.
  std::map<std::pair<vtkDataSet*, int>, vtkDataArray*> arrays;
  const auto array = [&](vtkDataSet* g, int m)
  {
    const auto found = arrays.find({ g, m });
    if (found != arrays.end())
    {
      return found->second;
    }
    vtkDataSetAttributes* attributes =
      points ? static_cast<vtkDataSetAttributes*>(g->GetPointData()) : g->GetCellData();
    return arrays[{ g, m }] = attributes->GetArray((prefix + std::to_string(m)).c_str());
  };
  std::vector<int> sizes;
  for (vtkDataSet* g : space)
  {
    sizes.push_back(entities(g));
  }
  int tuples = 1;
  for (int n : sizes)
  {
    tuples *= n;
  }
  ASSERT_EQ(output->GetNumberOfTuples(), tuples);
  ASSERT_EQ(output->GetNumberOfComponents(), c.Components);
  ASSERT_EQ(
    output->GetNumberOfTuples(), points ? mesh->GetNumberOfPoints() : mesh->GetNumberOfCells());
  const bool firstFastest = c.Grids == Kind::Images || c.Grids == Kind::Rectilinear;
  const double epsilon = c.Single ? 2e-6 : 1e-14;
  for (int t = 0; t < tuples; ++t)
  {
    std::vector<int> index(sizes.size());
    int rest = t;
    for (std::size_t s = 0; s < sizes.size(); ++s)
    {
      const std::size_t axis = firstFastest ? s : sizes.size() - 1 - s;
      index[axis] = rest % sizes[axis];
      rest /= sizes[axis];
    }
    for (int g = 0; g < c.Components; ++g)
    {
      double expected = 0.0;
      double scale = 0.0;
      for (int m = 0; m < modes; ++m)
      {
        double term = 1.0;
        bool present = true;
        bool anywhere = false; // a mode without any array is no mode, even expanded
        for (std::size_t s = 0; s < space.size(); ++s)
        {
          vtkDataArray* f = array(space[s], m);
          present = present && (f || c.Expand);
          anywhere = anywhere || f;
          term *= f ? f->GetComponent(index[s], g) : 1.0;
        }
        vtkDataArray* f = array(fixed, m);
        present = present && (f || c.Expand) && (anywhere || f);
        if (f && points && c.Interpolate)
        {
          term *= 0.5 * (f->GetComponent(fixedNode, g) + f->GetComponent(fixedNode + 1, g));
        }
        else if (f)
        {
          term *= f->GetComponent(fixedNode, g);
        }
        if (present)
        {
          expected += term;
          scale += std::fabs(term);
        }
      }
      ASSERT_NEAR(output->GetComponent(t, g), expected, 8 * modes * epsilon * std::max(1.0, scale))
        << (points ? "point" : "cell") << " tuple " << t << " component " << g;
    }
  }
}
}

class ProductPath : public ::testing::TestWithParam<ModelCase>
{
};

// Every output type, precision and component count: point and cell fields of random factors on
// up to three space grids (three through the Khatri-Rao product of the last two, or with more
// modes than rows of the first, one product per row of it) and one fixed grid, with a mode missing
// on one space grid and another on the fixed grid. The fixed position is nearest to node 2 and in
// cell 2, halfway to node 3 when interpolating.
TEST_P(ProductPath, AgreesWithThePlainSumOfTheModes)
{
  const ModelCase c = GetParam();
  const ReconstructionThreadsScope threads(c.Threads);
  const int modes = c.Modes;
  const int sizes[3] = { c.Points, c.Points - 1, c.Points - 2 };
  std::mt19937 random(11);
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(c.SpaceDims + 1);
  std::vector<vtkDataSet*> space;
  std::vector<int> spaceDims;
  for (int s = 0; s < c.SpaceDims; ++s)
  {
    auto grid = Grid(c.Grids, sizes[s], 10.0 * s);
    AddRandomModes(grid, c, modes, random, s == 0 ? std::vector<int>{ 3 } : std::vector<int>{});
    model->SetDim(s, grid, { std::string(1, static_cast<char>('x' + s)) });
    space.push_back(grid);
    spaceDims.push_back(s);
  }
  auto fixed = Grid(Kind::Lines, 5, 0.0);
  AddRandomModes(fixed, c, modes, random, { 1 });
  model->SetDim(c.SpaceDims, fixed, { "k" });
  model->SetFields({ { "U", modes } }, { { "C", modes } });
  model->SetSpace(spaceDims);
  model->SetUseInterpolation(c.Interpolate);
  model->SetExpandFields(c.Expand);

  for (int pass = 0; pass < 2; ++pass) // the second pass reuses the output arrays
  {
    SCOPED_TRACE(pass == 0 ? "first pass" : "second pass");
    model->SetPosOfEachDimension(c.SpaceDims, 0, c.Interpolate ? 2.5 : 2.2);
    vtkSmartPointer<vtkDataSet> mesh;
    mesh.TakeReference(vtkDataSet::SafeDownCast(model->GenerateSpace()));
    ASSERT_NE(mesh, nullptr);
    const int types[] = { VTK_UNSTRUCTURED_GRID, VTK_RECTILINEAR_GRID, VTK_UNIFORM_GRID,
      VTK_STRUCTURED_GRID, VTK_POLY_DATA };
    EXPECT_EQ(mesh->GetDataObjectType(), types[static_cast<int>(c.Grids)]);
    vtkDataArray* u = mesh->GetPointData()->GetArray("U");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetDataType(), c.Single ? VTK_FLOAT : VTK_DOUBLE);
    CheckAgainstPlainSum(c, space, fixed, u, true, modes, 2, mesh);
    korvatest::ExpectRangesAsVTKComputesThem(u);
    if (c.Grids != Kind::Poly)
    {
      vtkDataArray* cells = mesh->GetCellData()->GetArray("C");
      ASSERT_NE(cells, nullptr);
      CheckAgainstPlainSum(c, space, fixed, cells, false, modes, 2, mesh);
      korvatest::ExpectRangesAsVTKComputesThem(cells);
    }
    if (c.Grids == Kind::Lines)
    {
      // The one-mode members add their mode to what the array holds.
      vtkSmartPointer<vtkDataArray> added;
      added.TakeReference(u->NewInstance());
      added->SetNumberOfComponents(u->GetNumberOfComponents());
      added->SetNumberOfTuples(u->GetNumberOfTuples());
      added->Fill(0.0);
      std::vector<int> order = spaceDims;
      order.resize(3, -1);
      for (unsigned int m = 0; m < static_cast<unsigned int>(modes); ++m)
      {
        if (auto* single = vtkFloatArray::SafeDownCast(added))
        {
          model->reconstruction(model->LocatedPointIds(), order, 0, m, single, 1,
            model->LocatedCells(), model->LocatedWeights());
        }
        else
        {
          model->reconstruction(model->LocatedPointIds(), order, 0, m,
            vtkDoubleArray::SafeDownCast(added), 1, model->LocatedCells(), model->LocatedWeights());
        }
      }
      CheckAgainstPlainSum(c, space, fixed, added, true, modes, 2, mesh);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProductPath,
  ::testing::Values(ModelCase{ "OneLineDouble", Kind::Lines, 1, 1, false, false, false },
    ModelCase{ "TwoLinesDouble", Kind::Lines, 2, 1, false, false, false },
    ModelCase{ "TwoLinesFloatVectors", Kind::Lines, 2, 3, true, true, false },
    ModelCase{ "ThreeLinesDoubleVectorsExpanded", Kind::Lines, 3, 3, false, true, true },
    ModelCase{ "ThreeLinesFloat", Kind::Lines, 3, 1, true, false, true },
    ModelCase{ "ThreeLinesDoubleManyModes", Kind::Lines, 3, 3, false, true, false, 8 },
    ModelCase{ "RectilinearDoubleVectors", Kind::Rectilinear, 2, 3, false, true, false },
    ModelCase{ "RectilinearFloat", Kind::Rectilinear, 3, 1, true, false, false },
    ModelCase{ "UniformFloatVectors", Kind::Images, 2, 3, true, false, true },
    ModelCase{ "UniformDouble", Kind::Images, 3, 1, false, true, false },
    ModelCase{ "PolyDataFloat", Kind::Poly, 1, 3, true, true, false },
    ModelCase{ "StructuredDoubleVectors", Kind::Structured, 1, 3, false, true, false },
    ModelCase{ "NoSpaceDouble", Kind::Lines, 0, 3, false, true, true },
    // Enough work for several threads, each summing chunks of rows of the first grid.
    ModelCase{ "TwoLongLinesFloatVectorsInChunks", Kind::Lines, 2, 3, true, true, false, 24, 200 },
    ModelCase{ "ThreeLongLinesDoubleInChunks", Kind::Lines, 3, 1, false, false, true, 24, 50 },
    ModelCase{ "LongRectilinearDoubleVectorsInChunks", Kind::Rectilinear, 2, 3, false, true, false,
      24, 200 },
    // One thread, few modes: chunks of rows one after the other, each product kept in cache.
    ModelCase{ "TwoLongLinesFloatVectorsOneThreadInChunks", Kind::Lines, 2, 3, true, true, false,
      24, 200, 1 },
    ModelCase{ "TwoLongLinesDoubleOneThreadInChunks", Kind::Lines, 2, 1, false, false, false, 24,
      200, 1 },
    // The last grid is one point: no cells, so the cell field's slabs hold no tuple.
    ModelCase{ "ThreeLinesTheLastOfOnePointOneThread", Kind::Lines, 3, 1, false, false, false, 5, 3,
      1 }),
  [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.Name; });
