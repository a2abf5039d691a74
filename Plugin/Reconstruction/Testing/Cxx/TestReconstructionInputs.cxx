// How the reconstruction filter takes its KORVA dims from in-memory inputs.
#include "vtkReconstruction.h"

#include "vtkCellData.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkPointData.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkStringOutputWindow.h"
#include "vtkTable.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/// A row of n points along x with one mode array U_0 of ones.
vtkSmartPointer<vtkImageData> Row(int n)
{
  auto row = vtkSmartPointer<vtkImageData>::New();
  // With one point in y and z the row is flat there, so the filter counts a single coordinate.
  // Default origin and spacing put the points at 0 to n - 1, and without field data the coordinate
  // gets a made-up name.
  row->SetDimensions(n, 1, 1);
  vtkNew<vtkDoubleArray> mode;
  mode->SetName("U_0");
  mode->SetNumberOfTuples(n);
  mode->Fill(1.0);
  row->GetPointData()->AddArray(mode);
  return row;
}

/// A row of n points along x from origin, with arrays of ones of the given names on its points
/// (or on its n - 1 cells) and, when a name is given, the axis title naming its coordinate.
vtkSmartPointer<vtkImageData> RowOf(int n, const std::vector<std::string>& arrays,
  bool cells = false, double origin = 0.0, const char* name = nullptr)
{
  auto row = vtkSmartPointer<vtkImageData>::New();
  row->SetDimensions(n, 1, 1);
  row->SetOrigin(origin, 0, 0);
  // Half a unit apart, 4 points from origin 10 span 10 to 11.5, so a test can ask for a position
  // such as 10.5 between the ends.
  row->SetSpacing(0.5, 1, 1);
  for (const std::string& arrayName : arrays)
  {
    vtkNew<vtkDoubleArray> mode;
    mode->SetName(arrayName.c_str());
    // The tuple count has to match the side the array goes to: a row of 3 points has 2 cells.
    mode->SetNumberOfTuples(cells ? n - 1 : n);
    mode->Fill(1.0);
    (cells ? static_cast<vtkDataSetAttributes*>(row->GetCellData()) : row->GetPointData())
      ->AddArray(mode);
  }
  if (name)
  {
    vtkNew<vtkStringArray> title;
    title->SetName("AxisTitleForX");
    // The text differs from the NAME key ("a s" against "a"), so a test that expects "a" also
    // shows that the key wins over the text.
    title->InsertNextValue(std::string(name) + " s");
    title->GetInformation()->Set(vtkKORVADocumentBaseStructure::NAME(), name);
    title->GetInformation()->Set(vtkKORVADocumentBaseStructure::UNIT(), "s");
    row->GetFieldData()->AddArray(title);
  }
  return row;
}

/// A flat 2 x 2 grid whose coordinates are named first and second.
vtkSmartPointer<vtkImageData> Plate(const char* first, const char* second)
{
  // Default origin and spacing make x and y run from 0 to 1, and the flat z keeps the count at two
  // coordinates. The plate carries no mode arrays, so it suits tests that stop at
  // UpdateInformation.
  auto plate = vtkSmartPointer<vtkImageData>::New();
  plate->SetDimensions(2, 2, 1);
  const char* names[2] = { first, second };
  const char* titles[2] = { "AxisTitleForX", "AxisTitleForY" };
  for (int k = 0; k < 2; ++k)
  {
    vtkNew<vtkStringArray> title;
    title->SetName(titles[k]);
    title->InsertNextValue(names[k]);
    title->GetInformation()->Set(vtkKORVADocumentBaseStructure::NAME(), names[k]);
    title->GetInformation()->Set(vtkKORVADocumentBaseStructure::UNIT(), "m");
    plate->GetFieldData()->AddArray(title);
  }
  return plate;
}

// The list has one entry per KORVA dim, not per coordinate: a plate of x and y shows up once, as
// "Partition 1 ( x,y ) ".
std::vector<std::string> ListNames(vtkReconstruction* filter)
{
  std::vector<std::string> names;
  for (int i = 0; i < filter->GetNumberOfVisualizationSpaceArrays(); ++i)
  {
    names.push_back(filter->GetVisualizationSpaceArrayName(i));
  }
  return names;
}

std::vector<std::string> Values(vtkStringArray* array)
{
  std::vector<std::string> values;
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    values.push_back(array->GetValue(i));
  }
  return values;
}

/// Collects VTK's messages while alive.
struct Messages
{
  // The output window is a process-wide singleton. When a second Messages is made while the first
  // is alive, the newer one receives the text from then on, and destroying either returns VTK to
  // its default window.
  vtkNew<vtkStringOutputWindow> Window;
  Messages() { vtkOutputWindow::SetInstance(this->Window); }
  ~Messages() { vtkOutputWindow::SetInstance(nullptr); }
  std::string Text() { return this->Window->GetOutput(); }
};
}

// Walks the naming order through three rows: a bare title gives its text and the default unit, a
// title with keys gives the keys, and a numeric array under the title's name is refused with a
// warning, which leaves "dim 2 X" and "unitX".
TEST(ReconstructionInputs, AxisTitlesNameTheCoordinatesAndOthersAreIgnored)
{
  auto titled = Row(3);
  vtkNew<vtkStringArray> title;
  title->SetName("AxisTitleForX");
  title->InsertNextValue("Amp");
  titled->GetFieldData()->AddArray(title);
  auto keyed = Row(4);
  vtkNew<vtkStringArray> keyedTitle;
  keyedTitle->SetName("AxisTitleForX");
  keyedTitle->InsertNextValue("ignored when the keys are there");
  keyedTitle->GetInformation()->Set(vtkKORVADocumentBaseStructure::NAME(), "mu");
  keyedTitle->GetInformation()->Set(vtkKORVADocumentBaseStructure::UNIT(), "m");
  keyed->GetFieldData()->AddArray(keyedTitle);
  auto numeric = Row(2);
  vtkNew<vtkDoubleArray> notText;
  notText->SetName("AxisTitleForX");
  notText->InsertNextValue(3.0);
  numeric->GetFieldData()->AddArray(notText);

  vtkNew<vtkReconstruction> filter;
  filter->AddInputDataObject(titled);
  filter->AddInputDataObject(keyed);
  filter->AddInputDataObject(numeric);
  Messages messages;
  // The information pass alone has to publish names and units, since a user interface reads them
  // before data is asked for.
  filter->UpdateInformation();
  EXPECT_EQ(filter->GetNumberOfKORVADims(), 3);
  EXPECT_EQ(Values(filter->GetKORVADimsNamesDataInfo()),
    (std::vector<std::string>{ "Amp", "mu", "dim 2 X" }));
  EXPECT_EQ(Values(filter->GetKORVADimsUnitsDataInfo()),
    (std::vector<std::string>{ "unitX", "m", "unitX" }));
  EXPECT_NE(messages.Text().find("is not a string array"), std::string::npos) << messages.Text();
}

// A table has no grid, so its place among the KORVA dims stays empty: the pass warns about the
// class, then the request fails with an error of its own.
TEST(ReconstructionInputs, AKORVADimWithoutAGridFailsTheRequest)
{
  vtkNew<vtkMultiBlockDataSet> blocks;
  blocks->SetNumberOfBlocks(2);
  auto row = Row(3);
  blocks->SetBlock(0, row);
  vtkNew<vtkTable> table;
  table->AddColumn(vtkNew<vtkDoubleArray>());
  blocks->SetBlock(1, table);
  vtkNew<vtkReconstruction> filter;
  filter->SetInputDataObject(blocks);
  Messages messages;
  // Captured to show that nothing is printed past VTK's output window. The capture has to be ended
  // by GetCapturedStdout before the test returns.
  testing::internal::CaptureStdout();
  filter->Update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(messages.Text().find("Error class not supported vtkTable"), std::string::npos)
    << messages.Text();
  EXPECT_NE(messages.Text().find("Invalid or missing input"), std::string::npos) << messages.Text();
  // The table still counts, so the blocks after such a one would keep their numbers.
  EXPECT_EQ(filter->GetNumberOfKORVADims(), 2);
}

// A composite without blocks gives zero KORVA dims, which takes the first branch of
// ReportMissingInput rather than the one that names a KORVA dim.
TEST(ReconstructionInputs, AnInputWithoutKORVADimsSaysWhatToDo)
{
  vtkNew<vtkMultiBlockDataSet> nothing;
  vtkNew<vtkReconstruction> filter;
  filter->SetInputDataObject(nothing);
  Messages messages;
  filter->Update();
  EXPECT_NE(messages.Text().find("holds no KORVA dim"), std::string::npos) << messages.Text();
  EXPECT_NE(messages.Text().find("tick the KORVA dims"), std::string::npos) << messages.Text();
}

TEST(ReconstructionInputs, ChoicesMadeBeforeTheInputsAreKnownAreKept)
{
  vtkNew<vtkReconstruction> filter;
  // Space choices are held by list name, so this one can wait until an input whose coordinate is
  // called a arrives.
  filter->SetVisualizationSpaceStatus("Partition 0 ( a ) ", 1);
  filter->SetVisualizationSpaceStatus("Partition 7 ( gone ) ", 1);
  // The index counts coordinates across the KORVA dims. Row a takes index 0 and row b index 1,
  // whose range of 10 to 11.5 contains 10.5, so the clamping leaves the value alone.
  filter->SetKORVADimsPosDataInfo(1, 10.5);
  EXPECT_EQ(filter->GetNumberOfKORVADims(), 0);
  filter->AddInputDataObject(RowOf(3, { "U_0" }, false, 0.0, "a"));
  filter->AddInputDataObject(RowOf(4, { "U_0" }, false, 10.0, "b"));
  Messages messages;
  filter->Update();
  auto* output = vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  // Three points mean that b was fixed at one position. With both rows in space the product would
  // have 3 x 4 = 12 points.
  EXPECT_EQ(output->GetNumberOfPoints(), 3) << "the space choice applies once a is known";
  EXPECT_EQ(filter->GetKORVADimsPosDataInfo()->GetValue(1), 10.5);
  EXPECT_NE(messages.Text().find("\"Partition 7 ( gone ) \" names no KORVA dim"), std::string::npos)
    << messages.Text();
}

TEST(ReconstructionInputs, NamesListAndTimeFollowChangedInputs)
{
  vtkNew<vtkReconstruction> filter;
  filter->AddInputDataObject(RowOf(3, { "U_0" }, false, 0.0, "a"));
  filter->AddInputDataObject(RowOf(5, { "U_0" }, false, 0.0, "t"));
  filter->UpdateInformation();
  EXPECT_EQ(Values(filter->GetKORVADimsNamesDataInfo()), (std::vector<std::string>{ "a", "t" }));
  filter->SetVisualizationTimeStatus("Partition 1 ( t ) ", 1);
  filter->UpdateInformation();
  // Taken once and read again after the inputs change, so the last check on it shows that stale
  // time steps are removed from the same information object.
  vtkInformation* outInfo = filter->GetOutputInformation(0);
  // One time step per point of the line: the last point's too.
  EXPECT_EQ(outInfo->Length(vtkStreamingDemandDrivenPipeline::TIME_STEPS()), 5);

  // Same number of KORVA dims, other coordinates: the time KORVA dim now has two.
  filter->RemoveAllInputs();
  filter->AddInputDataObject(RowOf(2, { "U_0" }, false, 0.0, "s"));
  // The plate takes the place of t while the count stays at 2. No resize happens, so the filter
  // has to notice the change from the names and drop the time choice itself.
  filter->AddInputDataObject(Plate("x", "y"));
  filter->UpdateInformation();
  EXPECT_EQ(
    Values(filter->GetKORVADimsNamesDataInfo()), (std::vector<std::string>{ "s", "x", "y" }));
  EXPECT_EQ(
    Values(filter->GetKORVADimsUnitsDataInfo()), (std::vector<std::string>{ "s", "m", "m" }));
  EXPECT_EQ(
    ListNames(filter), (std::vector<std::string>{ "Partition 0 ( s ) ", "Partition 1 ( x,y ) " }));
  EXPECT_EQ(filter->GetKORVADimsMinRangeDataInfo()->GetNumberOfValues(), 3);
  // Flat index 2 is the plate's y, after s at 0 and x at 1, and its upper bound is 1.
  EXPECT_EQ(filter->GetKORVADimsMaxRangeDataInfo()->GetValue(2), 1.0);
  EXPECT_EQ(filter->GetVisualizationTimeArrayStatus("Partition 1 ( x,y ) "), 0);
  EXPECT_FALSE(outInfo->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));

  // Fewer KORVA dims: the list shrinks with them.
  filter->RemoveAllInputs();
  filter->AddInputDataObject(Plate("p", "q"));
  filter->UpdateInformation();
  EXPECT_EQ(ListNames(filter), (std::vector<std::string>{ "Partition 0 ( p,q ) " }));
  EXPECT_EQ(Values(filter->GetKORVADimsNamesDataInfo()), (std::vector<std::string>{ "p", "q" }));
}

// One row of the table below: the arrays to build, the switches to set, and the mode counts and
// warnings to expect.
struct ModeCase
{
  // Becomes part of the test's name, where GoogleTest accepts letters and digits but no spaces.
  const char* Name;
  std::vector<std::vector<std::string>> Arrays; // per KORVA dim
  bool Cells;
  bool Expand;
  // The expected count runs up to the highest mode and includes gaps: U_0 and U_2 count as 3.
  std::map<std::string, unsigned int> Modes;
  std::vector<std::string> Ignored;
  std::string Gap = {}; // the warning that names missing modes, once
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ModeCase& c)
{
  return os << c.Name;
}

class ReconstructionModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(ReconstructionModes, CountsTheModesPresentAndNamesTheArraysLeftOut)
{
  const ModeCase& c = GetParam();
  vtkNew<vtkReconstruction> filter;
  for (const auto& arrays : c.Arrays)
  {
    filter->AddInputDataObject(RowOf(3, arrays, c.Cells));
  }
  filter->SetExpandFields(c.Expand);
  Messages messages;
  filter->Update();
  EXPECT_EQ(c.Cells ? filter->GetNumberOfModesOfCellData() : filter->GetNumberOfModesOfPointData(),
    c.Modes);
  const std::string text = messages.Text();
  for (const std::string& ignored : c.Ignored)
  {
    EXPECT_NE(text.find(" array " + ignored + " of KORVA dim"), std::string::npos) << text;
  }
  // Comparing two truth values checks both directions: the warning has to appear when arrays are
  // listed and stay away when none are.
  EXPECT_EQ(text.find("ignored") != std::string::npos, !c.Ignored.empty()) << text;
  EXPECT_EQ(text.find("has no mode") != std::string::npos, !c.Gap.empty()) << text;
  if (!c.Gap.empty())
  {
    EXPECT_NE(text.find(c.Gap), std::string::npos) << text;
    // The first and the last occurrence coincide only if the text appears once.
    EXPECT_EQ(text.find("has no mode"), text.rfind("has no mode")) << text;
  }

  // The same arrays and gaps are not reported again at every pass.
  Messages again;
  // Without this the second Update would find the filter up to date and run nothing, and the
  // checks below would pass for no reason.
  filter->Modified();
  filter->Update();
  EXPECT_EQ(again.Text().find("ignored"), std::string::npos) << again.Text();
  EXPECT_EQ(again.Text().find("has no mode"), std::string::npos) << again.Text();
}

// In the first case U_2 is missing on the second KORVA dim, so two modes count and U_2 is
// reported; expanding keeps it and gives 3. In GapExpanded the union is 0, 1 and 4, hence a count
// of 5 with modes 2 and 3 named as the gap. In PaddedBesidePlain both names stand for mode 0, and
// the padded one is left over.
INSTANTIATE_TEST_SUITE_P(Table, ReconstructionModes,
  ::testing::Values(ModeCase{ "InEveryDim", { { "U_0", "U_1", "U_2" }, { "U_0", "U_1" } }, false,
                      false, { { "U", 2 } }, { "U_2" } },
    ModeCase{ "ExpandedWithOnes", { { "U_0", "U_1", "U_2" }, { "U_0", "U_1" } }, false, true,
      { { "U", 3 } }, {} },
    ModeCase{ "DateSuffix", { { "Temp_20240115", "U_0" }, { "Temp_20240115", "U_0" } }, false,
      false, { { "U", 1 } }, { "Temp_20240115" } },
    ModeCase{ "HugeSuffix", { { "x_1000000000" }, { "x_1000000000" } }, false, true, {},
      { "x_1000000000" } },
    ModeCase{ "Gap", { { "U_0", "U_2" }, { "U_0", "U_2" } }, false, false, { { "U", 3 } }, {},
      "Point field U has no mode 1 " },
    ModeCase{ "GapExpanded", { { "U_0", "U_1", "U_4" }, { "U_0", "U_4" } }, false, true,
      { { "U", 5 } }, {}, "Point field U has no modes 2 and 3 " },
    ModeCase{ "PaddedBelowTen", { { "U_00", "U_01", "U_02" }, { "U_0", "U_1", "U_2" } }, false,
      false, { { "U", 3 } }, {} },
    ModeCase{ "PaddedBesidePlain", { { "U_0", "U_00" }, { "U_0" } }, false, false, { { "U", 1 } },
      { "U_00" } },
    ModeCase{ "NotModeNames", { { "plain", "U_x", "U_", "V_0" }, { "plain", "V_0" } }, false, false,
      { { "V", 1 } }, {} },
    ModeCase{ "CellModes", { { "flux_0", "flux_1", "flux_3" }, { "flux_0", "flux_1", "flux_3" } },
      true, false, { { "flux", 4 } }, {}, "Cell field flux has no mode 2 " }),
  [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Name); });
