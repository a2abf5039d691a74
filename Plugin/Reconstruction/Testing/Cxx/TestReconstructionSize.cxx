// The reconstruction filter refuses, like the reader, a product too large for the machine.
#include "vtkReconstruction.h"

#include "vtkCellArray.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkExecutive.h"
#include "vtkImageData.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkStringOutputWindow.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Two such rows multiply to 100001 x 100001 = 10000200001 points, the number the error text must
// quote.
constexpr int HugeRow = 100001;

void AddOnes(vtkDataSet* grid)
{
  vtkNew<vtkDoubleArray> mode;
  mode->SetName("U_0");
  // The grid needs its points before this call, as the array length is taken from them.
  mode->SetNumberOfTuples(grid->GetNumberOfPoints());
  mode->Fill(1.0);
  grid->GetPointData()->AddArray(mode);
}

vtkSmartPointer<vtkDataSet> ImageRow(int n)
{
  auto row = vtkSmartPointer<vtkImageData>::New();
  row->SetDimensions(n, 1, 1);
  AddOnes(row);
  return row;
}

vtkSmartPointer<vtkDataSet> LineRow(int n)
{
  auto row = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  for (vtkIdType i = 0; i < n; ++i)
  {
    points->InsertNextPoint(static_cast<double>(i), 0.0, 0.0);
    // Point 0 has no predecessor, so n points give n - 1 lines.
    if (i > 0)
    {
      const vtkIdType ids[2] = { i - 1, i };
      lines->InsertNextCell(2, ids);
    }
  }
  row->SetPoints(points);
  row->SetCells(VTK_LINE, lines);
  AddOnes(row);
  return row;
}

// Goes through the list name, so the filter must already have had an information pass that built
// the list.
void SetSpace(vtkReconstruction* filter, int korvaDim, int status)
{
  filter->SetVisualizationSpaceStatus(filter->GetVisualizationSpaceArrayName(korvaDim), status);
}

// Held in an inner scope by the tests, so that each refused update is collected apart from the
// others.
struct Messages
{
  vtkNew<vtkStringOutputWindow> Window;
  Messages() { vtkOutputWindow::SetInstance(this->Window); }
  ~Messages() { vtkOutputWindow::SetInstance(nullptr); }
  std::string Text() { return this->Window->GetOutput(); }
};
}

struct HugeInput
{
  const char* Name;
  // Pointer to the row builder; this lets both tests run on either grid type.
  vtkSmartPointer<vtkDataSet> (*Make)(int points);
};

std::ostream& operator<<(std::ostream& os, const HugeInput& input)
{
  return os << input.Name;
}

namespace
{
/// Connects filter to two rows of HugeRow points made by input, both in the visualization space.
void ConnectHugeProduct(vtkReconstruction* filter, const HugeInput& input)
{
  filter->AddInputDataObject(input.Make(HugeRow));
  filter->AddInputDataObject(input.Make(HugeRow));
  // The names SetSpace looks up exist once the inputs have been described.
  filter->UpdateInformation();
  SetSpace(filter, 0, 1);
  SetSpace(filter, 1, 1);
}
}

class ReconstructionTooLarge : public ::testing::TestWithParam<HugeInput>
{
};

TEST_P(ReconstructionTooLarge, RefusesTheProductAndRecovers)
{
  vtkNew<vtkReconstruction> filter;
  // A line alone and the product of two lines give one output type as stored.
  filter->SetOutputTypeChoice(vtkKORVAGeneralSettings::AS_STORED);
  ConnectHugeProduct(filter, GetParam());
  ASSERT_EQ(filter->GetNumberOfKORVADims(), 2);
  const auto points = [&]()
  {
    auto* output = vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
    return output ? output->GetNumberOfPoints() : -1;
  };
  std::string errors;
  {
    Messages messages;
    EXPECT_FALSE(filter->GetExecutive()->Update());
    errors = messages.Text();
  }
  EXPECT_NE(errors.find("too large for this machine: 10000200001 points (100001 x 100001)"),
    std::string::npos)
    << errors;

  // A good product, then a refused one of the same output type: the good one stays.
  SetSpace(filter, 0, 0);
  ASSERT_TRUE(filter->GetExecutive()->Update());
  const vtkIdType good = points();
  ASSERT_EQ(good, HugeRow);
  SetSpace(filter, 0, 1);
  {
    Messages messages;
    EXPECT_FALSE(filter->GetExecutive()->Update());
  }
  EXPECT_EQ(points(), good) << "the last good output stays";

  SetSpace(filter, 1, 0);
  ASSERT_TRUE(filter->GetExecutive()->Update());
  auto* output = vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetNumberOfPoints(), HugeRow);
  EXPECT_NE(output->GetPointData()->GetArray("U"), nullptr);
}

// A piece of a parallel run is counted alone: its share of a product too large for one
// machine fits.
TEST_P(ReconstructionTooLarge, CountsThePieceOfAParallelRunAlone)
{
  vtkNew<vtkReconstruction> filter;
  ConnectHugeProduct(filter, GetParam());
  constexpr int Pieces = 10000;
  std::string errors;
  {
    Messages messages;
    // A piece from the middle of the range with one ghost level, so it can have neighbours on both
    // sides.
    EXPECT_TRUE(filter->UpdatePiece(Pieces / 2, Pieces, 1));
    errors = messages.Text();
  }
  EXPECT_EQ(errors.find("too large"), std::string::npos) << errors;
  auto* output = vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  // The cast comes first because 100001 * 100001 does not fit an int. The share is about 1000020
  // points, ten rows of 100001.
  const double share = static_cast<double>(HugeRow) * HugeRow / Pieces;
  EXPECT_GT(output->GetNumberOfPoints(), share / 2);
  EXPECT_LE(output->GetNumberOfPoints(), 2 * share) << "a thin slab and its ghost layers";
  auto* field = output->GetPointData()->GetArray("U");
  ASSERT_NE(field, nullptr);
  // The field has to cover the ghost points as well, one tuple for each point.
  EXPECT_EQ(field->GetNumberOfTuples(), output->GetNumberOfPoints());
}

// Image rows give a uniform output (field arrays only), line grids an unstructured product.
INSTANTIATE_TEST_SUITE_P(Inputs, ReconstructionTooLarge,
  ::testing::Values(HugeInput{ "ImageRows", &ImageRow }, HugeInput{ "LineGrids", &LineRow }),
  [](const ::testing::TestParamInfo<HugeInput>& info) { return std::string(info.param.Name); });
