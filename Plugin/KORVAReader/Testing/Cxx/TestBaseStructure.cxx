// The model on its own: sizing, the visualization-space list, mode counts,
// positions and the output-type rule over the space KORVA dims' datasets.
#include "KORVATestObjects.h"
#include "timevalues.h"
#include "vtkKORVADocumentBaseStructure.h"

#include "vtkCellType.h"
#include "vtkDataObjectTypes.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkImageData.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkSmartPointer.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using korvatest::Model;

namespace
{
/// Coordinates without a grid, for the tests of names and positions.
void SetCoordinates(Model* model, int korvaDim, const std::vector<std::string>& names)
{
  // One point at the origin gives the grid valid bounds for the starting positions; a grid without
  // points would report inverted ones. The local reference may end here because the test model
  // keeps its grids alive.
  vtkNew<vtkUnstructuredGrid> empty;
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0, 0, 0);
  empty->SetPoints(points);
  model->SetDim(korvaDim, empty, names);
}
}

// The flags are set through the returned references, so the test writes the model's own vectors.
// Resizing to the same count of 3 has to leave them alone, while going to 4 has to clear both.
TEST(BaseStructure, ResizingKeepsSpaceAndTimeChoiceOnlyForAnUnchangedCount)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(3);
  model->GetActiveKORVADimsForSpace()[0] = 1;
  model->GetActiveKORVADimForTime()[2] = 1;

  model->SetNumberOfKORVADims(3);
  EXPECT_EQ(model->GetActiveKORVADimsForSpace(), (std::vector<char>{ 1, 0, 0 }));
  EXPECT_EQ(model->GetActiveKORVADimForTime(), (std::vector<char>{ 0, 0, 1 }));

  model->SetNumberOfKORVADims(4);
  EXPECT_EQ(model->GetActiveKORVADimsForSpace(), (std::vector<char>(4, 0)));
  EXPECT_EQ(model->GetActiveKORVADimForTime(), (std::vector<char>(4, 0)));
  EXPECT_EQ(model->PerDimSize(), 4u);
  EXPECT_EQ(model->GetNumberOfDimsInEachKORVADim()->GetNumberOfTuples(), 4);
  EXPECT_EQ(model->GetNumberOfVisualizationSpaceArrays(), 4);
}

TEST(BaseStructure, VisualizationSpaceListNamesAndStatus)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(3);
  SetCoordinates(model, 0, { "x", "y", "z" });
  SetCoordinates(model, 1, {});
  SetCoordinates(model, 2, { "x", "y", "z" });

  // The list name is the key for the status calls, so its exact spelling counts, trailing space
  // included. A KORVA dim without coordinates still gets a name, with nothing between the inner
  // spaces.
  EXPECT_STREQ(model->GetVisualizationSpaceArrayName(0), "Partition 0 ( x,y,z ) ");
  EXPECT_STREQ(model->GetVisualizationSpaceArrayName(1), "Partition 1 (  ) ");
  EXPECT_EQ(model->GetVisualizationSpaceArrayName(3), nullptr);

  // The list names are captured once: later coordinate changes do not rename them.
  SetCoordinates(model, 1, { "t" });
  EXPECT_STREQ(model->GetVisualizationSpaceArrayName(1), "Partition 1 (  ) ");

  model->SetVisualizationSpaceStatus("Partition 2 ( x,y,z ) ", 1);
  EXPECT_EQ(model->GetActiveKORVADimsForSpace(), (std::vector<char>{ 0, 0, 1 }));
  EXPECT_EQ(model->GetVisualizationSpaceArrayStatus("Partition 2 ( x,y,z ) "), 1);
  EXPECT_EQ(model->GetVisualizationSpaceArrayStatus("no such list name"), 0);

  model->SetVisualizationSpaceStatus("Partition 2 ( x,y,z ) ", 0);
  EXPECT_EQ(model->GetActiveKORVADimsForSpace(), (std::vector<char>{ 0, 0, 0 }));
}

TEST(BaseStructure, FieldNamesAndModeCountsInNameOrder)
{
  vtkNew<Model> model;
  // Given as U, T, heat_flux but numbered by name: capitals sort before small letters, which
  // yields T, U, heat_flux. An index past the end gives "none", as does index 0 of the empty cell
  // list.
  model->SetFields({ { "U", 7 }, { "T", 5 }, { "heat_flux", 3 } }, {});

  EXPECT_EQ(model->GetPointDataName(0), "T");
  EXPECT_EQ(model->GetPointDataName(1), "U");
  EXPECT_EQ(model->GetPointDataName(2), "heat_flux");
  EXPECT_EQ(model->GetPointDataName(5), "none");
  EXPECT_EQ(model->GetCellDataName(0), "none");
  for (unsigned int f = 0; f < 3; ++f)
  {
    EXPECT_EQ(model->GetNumberOfModesOfPointDataByNumber(f),
      model->GetNumberOfModesOfPointData(model->GetPointDataName(f)));
  }
  EXPECT_EQ(model->GetNumberOfModesOfCellData("absent"), 0u);
}

TEST(BaseStructure, PositionChangesMarkTheModelModifiedOnlyOnARealChange)
{
  vtkNew<Model> model;
  model->SetNumberOfKORVADims(1);
  SetCoordinates(model, 0, { "k" });
  model->SetPosOfEachDimension(0, 0, 0.5);
  const vtkMTimeType after = model->GetMTime();
  model->SetPosOfEachDimension(0, 0, 0.5);
  EXPECT_EQ(model->GetMTime(), after);
  model->SetPosOfEachDimension(0, 0, 0.75);
  EXPECT_GT(model->GetMTime(), after);
  EXPECT_EQ(model->GetPosOfEachDimension(0, 0), 0.75);

  // NaN compares unequal to itself, so setting it twice counts as two changes and the modification
  // time rises again, unlike the repeated 0.5 above.
  model->SetPosOfEachDimension(0, 0, std::numeric_limits<double>::quiet_NaN());
  const vtkMTimeType nan = model->GetMTime();
  model->SetPosOfEachDimension(0, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_GT(model->GetMTime(), nan);
}

struct OutputTypeCase
{
  std::vector<int> SpaceTypes;
  int Expected;
};

// GoogleTest prints a failing parameter through this operator, which shares the namespace of
// OutputTypeCase so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const OutputTypeCase& c)
{
  os << "types";
  for (int type : c.SpaceTypes)
  {
    os << " " << type;
  }
  return os;
}

class BaseStructureOutputType : public ::testing::TestWithParam<OutputTypeCase>
{
};

TEST_P(BaseStructureOutputType, CombinesTheSpaceDataSetsInOrder)
{
  const OutputTypeCase& c = GetParam();
  vtkNew<Model> model;
  const int n = static_cast<int>(c.SpaceTypes.size());
  // The extra KORVA dim stays outside the visualization space, so it must not affect the result;
  // it also gives the row without space types a model that is not empty.
  model->SetNumberOfKORVADims(n + 1);
  std::vector<vtkSmartPointer<vtkDataSet>> keep;
  for (int i = 0; i < n; ++i)
  {
    keep.emplace_back(vtkDataSet::SafeDownCast(vtkDataObjectTypes::NewDataObject(c.SpaceTypes[i])));
    // NewDataObject returns a reference the caller owns and the smart pointer adds a second.
    // Delete gives up the first, so the object lives on through the smart pointer.
    keep.back()->Delete();
    model->SetDim(i, keep.back(), { "x" });
    model->GetActiveKORVADimsForSpace()[i] = 1;
  }
  EXPECT_EQ(model->ReadOutputType(), c.Expected);
}

// Uniform with rectilinear gives rectilinear in either order, while a structured grid is kept only
// when alone. Order matters for poly data: before a uniform grid it is kept, after one the result
// is unstructured. Image data alone comes out as a uniform grid, and an empty space as
// unstructured.
INSTANTIATE_TEST_SUITE_P(Table, BaseStructureOutputType,
  ::testing::Values(OutputTypeCase{ {}, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{ { VTK_UNIFORM_GRID, VTK_RECTILINEAR_GRID }, VTK_RECTILINEAR_GRID },
    OutputTypeCase{ { VTK_RECTILINEAR_GRID, VTK_UNIFORM_GRID }, VTK_RECTILINEAR_GRID },
    OutputTypeCase{ { VTK_UNSTRUCTURED_GRID, VTK_STRUCTURED_GRID }, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{ { VTK_STRUCTURED_GRID, VTK_UNSTRUCTURED_GRID }, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{ { VTK_POLY_DATA, VTK_UNIFORM_GRID }, VTK_POLY_DATA },
    OutputTypeCase{ { VTK_UNIFORM_GRID, VTK_POLY_DATA }, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{ { VTK_IMAGE_DATA }, VTK_UNIFORM_GRID },
    OutputTypeCase{ { VTK_STRUCTURED_GRID }, VTK_STRUCTURED_GRID },
    OutputTypeCase{ { VTK_RECTILINEAR_GRID, VTK_STRUCTURED_GRID }, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{ { VTK_STRUCTURED_GRID, VTK_STRUCTURED_GRID }, VTK_UNSTRUCTURED_GRID },
    OutputTypeCase{
      { VTK_UNIFORM_GRID, VTK_STRUCTURED_GRID, VTK_UNIFORM_GRID }, VTK_UNSTRUCTURED_GRID }));

TEST(BaseStructure, AddtimeKeepsDistinctValuesInOrderOfAppearance)
{
  // The vector is sized beforehand and count tells how many entries are in use; the -1 values are
  // filler. Of the four inputs, 1e-16 counts as equal to 0 and the last 0 is a repeat, so two
  // remain.
  std::vector<double> times(4, -1.0);
  unsigned count = 0;
  for (double t : { 0.0, 1e-16, 1.0, 0.0 })
  {
    addtime(times, t, count);
  }
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(times[0], 0.0);
  EXPECT_EQ(times[1], 1.0);

  // The growing form appends only what is new, after the values already kept.
  std::vector<double> kept{ 2.0 };
  // Near 2, doubles lie about 4e-16 apart, so 2.0 + 1e-16 rounds to 2.0 and is dropped. Zero lands
  // after 2, as nothing is sorted.
  for (double t : { 0.0, 2.0 + 1e-16, 0.0, 3.0 })
  {
    AddDistinctTime(kept, t);
  }
  EXPECT_EQ(kept, (std::vector<double>{ 2.0, 0.0, 3.0 }));
}

namespace
{
/// Eleven points at x = 0, 0.1, ..., 1 joined by cells of one type, in the given groups of ids.
vtkSmartPointer<vtkDataSet> PointsJoinedBy(
  int cellType, const std::vector<std::vector<vtkIdType>>& cells)
{
  // Point id 0 lies at x = 1 and id 10 at x = 0, so code that merely followed the ids would return
  // the times backwards.
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (int i = 0; i < 11; ++i)
  {
    points->InsertNextPoint(0.1 * (10 - i), 0.0, 0.0); // stored last step first
  }
  grid->SetPoints(points);
  for (const auto& ids : cells)
  {
    grid->InsertNextCell(cellType, static_cast<vtkIdType>(ids.size()), ids.data());
  }
  return grid;
}

// Both ends are included: Range(0, 5) holds six ids, and Range(5, 10) repeats id 5 as the shared
// point.
std::vector<vtkIdType> Range(vtkIdType first, vtkIdType last)
{
  std::vector<vtkIdType> ids;
  for (vtkIdType i = first; i <= last; ++i)
  {
    ids.push_back(i);
  }
  return ids;
}
}

TEST(TimeValues, OneStepPerPointWhateverTheTimeGridsCellsOrStorage)
{
  std::vector<std::vector<vtkIdType>> segments;
  std::vector<std::vector<vtkIdType>> vertices;
  for (vtkIdType i = 0; i < 11; ++i)
  {
    vertices.push_back({ i });
    if (i < 10)
    {
      segments.push_back({ i, i + 1 });
    }
  }
  auto rectilinear = vtkSmartPointer<vtkRectilinearGrid>::New();
  rectilinear->SetDimensions(11, 1, 1);
  vtkNew<vtkDoubleArray> x;
  for (int i = 0; i < 11; ++i)
  {
    x->InsertNextValue(0.1 * i);
  }
  rectilinear->SetXCoordinates(x);
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(11, 1, 1);
  image->SetSpacing(0.1, 1.0, 1.0);
  // Different descriptions of the same eleven times. The two poly-lines name 6 + 6 = 12 ids, yet
  // their shared point must give one step, not two.
  const std::pair<const char*, vtkSmartPointer<vtkDataSet>> grids[] = {
    { "one poly-line", PointsJoinedBy(VTK_POLY_LINE, { Range(0, 10) }) },
    { "segments", PointsJoinedBy(VTK_LINE, segments) },
    { "two poly-lines sharing a point",
      PointsJoinedBy(VTK_POLY_LINE, { Range(0, 5), Range(5, 10) }) },
    { "vertices", PointsJoinedBy(VTK_VERTEX, vertices) },
    { "one poly-vertex", PointsJoinedBy(VTK_POLY_VERTEX, { Range(0, 10) }) },
    { "rectilinear", rectilinear },
    { "image", image },
  };
  for (const auto& grid : grids)
  {
    SCOPED_TRACE(grid.first);
    std::vector<double> times;
    ASSERT_EQ(korva::TimeValuesOfGrid(grid.second, times), korva::TimeGrid::Steps);
    ASSERT_EQ(times.size(), 11u);
    for (int i = 0; i < 11; ++i)
    {
      // The image derives its coordinates from origin and spacing while others store them, so the
      // last bits may differ.
      EXPECT_NEAR(times[i], 0.1 * i, 1e-12);
    }
  }
  // Starts non-empty to show that an unsupported cell type clears the list and leaves no old times
  // behind.
  std::vector<double> times{ 1.0 };
  EXPECT_EQ(korva::TimeValuesOfGrid(PointsJoinedBy(VTK_TRIANGLE, { { 0, 1, 2 } }), times),
    korva::TimeGrid::UnsupportedCell);
  EXPECT_TRUE(times.empty());
}
