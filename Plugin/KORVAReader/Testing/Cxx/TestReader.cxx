// The reader front end: array listings, flat information arrays, fixed
// positions by index and name, the time choice, refresh and the file probe.
#include "KORVATestData.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkKORVAReader.h"

#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkExecutive.h"
#include "vtkInformation.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using korvatest::DataPath;

namespace
{
// The mode limit is set before PrepareDocument because the listings depend on it: the same file
// opened with limits 4 and 5 gives different array names below. A failed preparation is only an
// EXPECT, so the reader comes back either way and the calling test goes on.
vtkSmartPointer<vtkKORVAReader> Open(const std::string& path, unsigned int maxModes = 100)
{
  auto reader = vtkSmartPointer<vtkKORVAReader>::New();
  reader->SetGUIMaxNbModes(maxModes);
  reader->SetFileName(path.c_str());
  EXPECT_TRUE(reader->PrepareDocument()) << path;
  return reader;
}

// Keeps the listing order, so comparing the result with a literal vector checks the order of the
// names as well as the names themselves.
std::vector<std::string> PointLabels(vtkKORVAReader* reader)
{
  std::vector<std::string> labels;
  for (int i = 0; i < reader->GetNumberOfPointArrays(); ++i)
  {
    labels.emplace_back(reader->GetPointArrayName(i));
  }
  return labels;
}

// Both overloads copy into a std::vector so that one EXPECT_EQ compares length, order and content,
// and prints both sides when they differ.
std::vector<std::string> Values(vtkStringArray* array)
{
  std::vector<std::string> values;
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    values.push_back(array->GetValue(i));
  }
  return values;
}

std::vector<double> Values(vtkDoubleArray* array)
{
  // The end pointer is counted in values, not tuples, so the components of a multi-component array
  // would simply follow one another in the result.
  return std::vector<double>(
    array->GetPointer(0), array->GetPointer(0) + array->GetNumberOfValues());
}
}

TEST(Reader, ModeArraysListedInNaturalOrder)
{
  // Twelve modes are needed to tell the two orders apart: a plain string sort would put U_10 and
  // U_11 between U_1 and U_2.
  auto reader = Open(DataPath("many_modes.korva"));
  std::vector<std::string> points;
  for (int m = 0; m < 12; ++m)
  {
    points.push_back("U_" + std::to_string(m));
  }
  EXPECT_EQ(PointLabels(reader), points);
  ASSERT_EQ(reader->GetNumberOfCellArrays(), 11);
  // Index 2 would be C_10 in plain string order (C_0, C_1, C_10, C_2), so this line and the next
  // one together pin the numeric order.
  EXPECT_STREQ(reader->GetCellArrayName(2), "C_2");
  EXPECT_STREQ(reader->GetCellArrayName(10), "C_10");
  // The valid indices are 0 to 10; one past the end gives a null pointer rather than the last name
  // again.
  EXPECT_EQ(reader->GetCellArrayName(11), nullptr);

  // Selection goes by name, whatever the listing's order.
  reader->SetPointArrayStatus("U_10", 0);
  EXPECT_EQ(reader->GetPointArrayStatus("U_10"), 0);
  // U_10 would take index 2 in a string sort, the place U_2 has in the listing. That U_2 stays
  // selected shows that the two orders are not mixed up when a status is stored.
  EXPECT_EQ(reader->GetPointArrayStatus("U_2"), 1);
}

TEST(Reader, ManyModesAreListedOneEntryPerField)
{
  auto grouped = Open(DataPath("underscore.korva"), 4); // 3 + 2 point modes
  // Five modes exceed the limit of 4, so each entry is a field name with its mode count. The field
  // name runs to the last underscore: heat_flux_2 is mode 2 of heat_flux, not part of a field
  // called heat.
  EXPECT_EQ(PointLabels(grouped), (std::vector<std::string>{ "U (2)", "heat_flux (3)" }));
  EXPECT_EQ(grouped->GetNumberOfCellArrays(), 1); // one cell mode: listed per mode
  EXPECT_STREQ(grouped->GetCellArrayName(0), "T_0");

  // The full label, count included, is the key for the status calls while the listing is grouped.
  grouped->SetPointArrayStatus("heat_flux (3)", 0);
  EXPECT_EQ(grouped->GetPointArrayStatus("heat_flux (3)"), 0);
  EXPECT_EQ(grouped->GetPointArrayStatus("U (2)"), 1);
  // With reconstruction off the output carries the single modes under their own names, which is
  // what lets the checks below see which modes were loaded.
  grouped->DoReconstructionOff();
  grouped->GetActiveKORVADimsForSpace()[0] = 1;
  grouped->Update();
  auto* output = vtkDataSet::SafeDownCast(grouped->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  // Switching off one grouped entry must drop the modes behind it, here heat_flux_2, while the
  // modes of the field still selected arrive.
  EXPECT_EQ(output->GetPointData()->GetArray("heat_flux_2"), nullptr);
  EXPECT_NE(output->GetPointData()->GetArray("U_1"), nullptr);
  // Every preparation selects every field again.
  grouped->PrepareDocument();
  EXPECT_EQ(grouped->GetPointArrayStatus("heat_flux (3)"), 1);

  // The limit is inclusive: five modes with a limit of 5 are still listed one by one. The array
  // "plain" has no mode number and does not count towards the limit, although it makes the list
  // six names long.
  auto perMode = Open(DataPath("underscore.korva"), 5);
  EXPECT_EQ(PointLabels(perMode),
    (std::vector<std::string>{
      "U_0", "U_1", "heat_flux_0", "heat_flux_1", "heat_flux_2", "plain" }));
  // In this listing each mode has its own switch, so turning off U_1 must leave U_0 of the same
  // field on.
  perMode->SetPointArrayStatus("U_1", 0);
  EXPECT_EQ(perMode->GetPointArrayStatus("U_1"), 0);
  EXPECT_EQ(perMode->GetPointArrayStatus("U_0"), 1);
}

TEST(Reader, TakesItsModeLimitFromTheSettingsWhenConstructed)
{
  vtkKORVAGeneralSettings* settings = vtkKORVAGeneralSettings::GetInstance();
  // The settings object is shared by the whole process. The old limit is put back below, otherwise
  // readers constructed by later tests would start with 7.
  const int saved = settings->GetGUIMaxNbModes();
  settings->SetGUIMaxNbModes(7);
  // The reader must be constructed after the change, since the limit is picked up at construction.
  // EXPECT rather than ASSERT follows, so that a mismatch cannot skip restoring the old limit.
  vtkNew<vtkKORVAReader> reader;
  EXPECT_EQ(reader->GetGUIMaxNbModes(), 7u);
  settings->SetGUIMaxNbModes(saved);

  // Creating the settings through vtkNew must hand out the one shared instance, the same object
  // that GetInstance returns.
  vtkNew<vtkKORVAGeneralSettings> first;
  vtkNew<vtkKORVAGeneralSettings> second;
  EXPECT_EQ(first.GetPointer(), second.GetPointer());
  EXPECT_EQ(first.GetPointer(), settings);
  // Setting the path to the value it already has must not raise the modification time, or whatever
  // compares against that time would see a change where there is none.
  const vtkMTimeType before = settings->GetMTime();
  settings->SetGmshPath(settings->GetGmshPath());
  EXPECT_EQ(settings->GetMTime(), before);
}

TEST(Reader, InformationArraysAreFlatOverAllCoordinates)
{
  auto reader = Open(DataPath("heat_xml.korva"));
  // Four coordinates are spread over three groups: x and y in group 0, t in group 1 and k in group
  // 2. The flat arrays run through the groups in that order, so t has flat index 2 and k has 3.
  EXPECT_EQ(
    Values(reader->GetKORVADimsNamesDataInfo()), (std::vector<std::string>{ "x", "y", "t", "k" }));
  EXPECT_EQ(Values(reader->GetKORVADimsUnitsDataInfo()),
    (std::vector<std::string>{ "m", "m", "s", "W/m/K" }));
  EXPECT_EQ(
    Values(reader->GetKORVADimsMinRangeDataInfo()), (std::vector<double>{ 0.0, 0.0, 0.0, 1.0 }));
  EXPECT_EQ(Values(reader->GetKORVADimsMaxRangeDataInfo())[2], 200.0);
  // This table has one row per group, hence 3 and not the 4 of the flat arrays.
  EXPECT_EQ(reader->GetKORVADimsDataInfo()->GetNumberOfTuples(), 3);

  // Flat index 2 falls to group 1, coordinate 0, because group 0 takes the indices 0 and 1. The
  // coordinates left alone keep positions equal to their minimums, 0, 0 and 1.
  reader->SetKORVADimsPosDataInfo(2, 50.0);
  EXPECT_EQ(reader->GetPosOfEachDimension(1, 0), 50.0);
  EXPECT_EQ(
    Values(reader->GetKORVADimsPosDataInfo()), (std::vector<double>{ 0.0, 0.0, 50.0, 1.0 }));

  // Valid flat indices are 0 to 3, so 4 and -1 miss at either end; the two non-finite values go to
  // the valid index 3, so that only the value can be the reason for refusing them.
  korvatest::DiagnosticsCapture diagnostics;
  const vtkMTimeType before = reader->GetMTime();
  reader->SetKORVADimsPosDataInfo(4, 1.0);
  reader->SetKORVADimsPosDataInfo(-1, 1.0);
  reader->SetKORVADimsPosDataInfo(3, std::numeric_limits<double>::quiet_NaN());
  reader->SetKORVADimsPosDataInfo(3, std::numeric_limits<double>::infinity());
  // A refused position must leave the modification time alone as well as the stored values, so
  // that it does not cause another pass.
  EXPECT_EQ(reader->GetMTime(), before);
  EXPECT_EQ(
    Values(reader->GetKORVADimsPosDataInfo()), (std::vector<double>{ 0.0, 0.0, 50.0, 1.0 }));
  EXPECT_NE(diagnostics.Text().find("Fixed position 4 ignored"), std::string::npos);
  EXPECT_NE(diagnostics.Text().find("is not a number"), std::string::npos);
}

TEST(Reader, FixedPositionByNameSetsTheLastCoordinateOfThatName)
{
  std::string text = korvatest::ReadText(DataPath("heat_xml.korva"));
  const std::string k = "Name=\"Dim0\" Value=\"k\"";
  // std::string::replace throws on npos, so the test stops here if the fixture no longer has this
  // text.
  ASSERT_NE(text.find(k), std::string::npos);
  // Renaming k to t puts the name t in both group 1 and group 2, which is the ambiguity this test
  // needs.
  text.replace(text.find(k), k.size(), "Name=\"Dim0\" Value=\"t\"");
  const std::string path = korvatest::ScratchPath("twice_t.korva");
  korvatest::WriteText(path, text);
  auto reader = Open(path);

  reader->SetKORVADimsPosDataInfoByName("t", 5.0);
  // The later group wins: group 2 receives 5.0 and the first t, in group 1, stays at 0.0.
  EXPECT_EQ(reader->GetPosOfEachDimension(2, 0), 5.0);
  EXPECT_EQ(reader->GetPosOfEachDimension(1, 0), 0.0);

  korvatest::DiagnosticsCapture diagnostics;
  // Standard output is captured next to the VTK messages, to show that the warning goes through
  // the messages and is not printed as well.
  testing::internal::CaptureStdout();
  reader->SetKORVADimsPosDataInfoByName("nowhere", 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(diagnostics.Text().find("WARNING : Dimension not found: nowhere"), std::string::npos)
    << diagnostics.Text();
}

TEST(Reader, OnlyOneCoordinateKORVADimsCanBeTime)
{
  auto reader = Open(DataPath("heat_xml.korva"));
  // Group 0 holds the two coordinates x and y, group 1 only t. The listed names, including their
  // blanks and the trailing one, are the keys for the status calls.
  const std::string space = reader->GetVisualizationTimeArrayName(0);
  const std::string time = reader->GetVisualizationTimeArrayName(1);
  EXPECT_EQ(time, "Partition 1 ( t ) ");
  EXPECT_EQ(reader->GetNumberOfVisualizationTimeArrays(), 3);

  korvatest::DiagnosticsCapture diagnostics;
  reader->SetVisualizationTimeStatus(space.c_str(), 1);
  // A refused choice leaves the status at 0, so the selection never shows a time that cannot be
  // used.
  EXPECT_EQ(reader->GetVisualizationTimeArrayStatus(space.c_str()), 0);
  EXPECT_NE(
    diagnostics.Text().find("this grid has incorrect dimensionality. Cant be used for Time."),
    std::string::npos);

  reader->SetVisualizationTimeStatus(time.c_str(), 1);
  EXPECT_EQ(reader->GetVisualizationTimeArrayStatus(time.c_str()), 1);
  // The choice reaches the pipeline only in the information pass, so the TIME_STEPS key is looked
  // up after UpdateInformation.
  reader->UpdateInformation();
  EXPECT_TRUE(reader->GetOutputInformation(0)->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));

  reader->SetVisualizationTimeStatus(time.c_str(), 0);
  EXPECT_EQ(reader->GetVisualizationTimeArrayStatus(time.c_str()), 0);
  reader->UpdateInformation();
  // The output information outlives a single pass, so the key has to be removed actively once no
  // time is chosen; otherwise consumers would still see the old steps.
  EXPECT_FALSE(
    reader->GetOutputInformation(0)->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));
}

TEST(Reader, RefreshReadsTheChangedFileAgain)
{
  // The test rewrites its input, so it works on a scratch copy and leaves the shared fixture
  // untouched.
  const std::string path = korvatest::ScratchPath("refresh.korva");
  const std::string original = korvatest::ReadText(DataPath("heat_xml.korva"));
  korvatest::WriteText(path, original);
  auto reader = Open(path);
  EXPECT_EQ(reader->GetUnitsOfDimension(2, 0), "W/m/K");

  std::string changed = original;
  // 13 is the length of Value="W/m/K" with both quotes.
  changed.replace(changed.find("Value=\"W/m/K\""), 13, "Value=\"kW/m/K\"");
  korvatest::WriteText(path, changed);
  // The file has already changed at this point, yet false must keep the old unit; only true reads
  // the file again, and it does so without an Update call.
  reader->SetRefresh(false);
  EXPECT_EQ(reader->GetUnitsOfDimension(2, 0), "W/m/K");
  testing::internal::CaptureStdout();
  reader->SetRefresh(true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(reader->GetUnitsOfDimension(2, 0), "kW/m/K");
}

// One fixture edit and the error it must cause. WithDeclaredSize applies the edit, and the test
// then reads the unedited fixture with the same reader.
struct DeclaredSizeCase
{
  // Serves as the test's suffix and as the stem of the scratch file, so it must be unique and
  // contain only characters that are valid in a test name.
  const char* Name;
  const char* Fixture;
  /// Text that starts the element whose first DataItem gets the new Dimensions.
  const char* Element;
  // The numbers are multiplied to get the declared count: "400000000 3" declares 1200000000
  // values.
  const char* Dimensions;
  /// What the error must say about the data found.
  const char* Found;
};

// GoogleTest prints parameters through this operator; without it a failing case would be shown as
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const DeclaredSizeCase& c)
{
  return os << c.Name;
}

/// A copy of the fixture with one declared size changed; its HDF5 locations stay valid.
std::string WithDeclaredSize(const DeclaredSizeCase& c)
{
  std::string text = korvatest::ReadText(DataPath(c.Fixture));
  // The inner search finds the first place where Element occurs, the outer one the first DataItem
  // after it. The results are not tested, so the fixture must contain both.
  const std::size_t item = text.find("<DataItem", text.find(c.Element));
  // 12 is the length of Dimensions=" so dims points at the first digit, and the replacement stops
  // at the closing quote.
  const std::size_t dims = text.find("Dimensions=\"", item) + 12;
  text.replace(dims, text.find('"', dims) - dims, c.Dimensions);
  const std::string stem = std::string(c.Fixture).substr(0, std::string(c.Fixture).find('.'));
  // The copy is written to another place than the fixture, so a relative location such as
  // vector.h5: would no longer lead to the data. The leading bracket restricts the match to the
  // start of an element's text.
  const std::string local = ">" + stem + ".h5:";
  // Searching again from the same position ends because the inserted path separates the bracket
  // from the file name, so the text just written no longer matches. This relies on DataPath
  // putting a directory in front.
  for (std::size_t at = text.find(local); at != std::string::npos; at = text.find(local, at))
  {
    text.replace(at, local.size(), ">" + DataPath(stem + ".h5") + ":");
  }
  const std::string path = korvatest::ScratchPath(std::string(c.Name) + ".korva");
  korvatest::WriteText(path, text);
  return path;
}

class DeclaredSizes : public ::testing::TestWithParam<DeclaredSizeCase>
{
};

// A DataItem whose data disagrees with its declared size is refused before any XDMF library
// allocates that size: an error naming both sizes and a failed pass. The same reader then reads
// a good file.
TEST_P(DeclaredSizes, ThatDisagreeWithTheDataAreRefused)
{
  const DeclaredSizeCase& c = GetParam();
  auto reader = vtkSmartPointer<vtkKORVAReader>::New();
  {
    korvatest::DiagnosticsCapture diagnostics;
    reader->SetFileName(WithDeclaredSize(c).c_str());
    // The executive's Update returns 0 for a failed pass and 1 for a good one; the algorithm's own
    // Update returns nothing to check.
    EXPECT_EQ(reader->GetExecutive()->Update(), 0);
    const std::string text = diagnostics.Text();
    const std::string declared = std::string("declares ") + c.Found;
    EXPECT_NE(text.find("Refusing to read"), std::string::npos) << text;
    EXPECT_NE(text.find(declared), std::string::npos) << text;
  }
  // Outside the block the capture has ended. Using the same reader shows that a refused file
  // leaves nothing behind that spoils the next one.
  reader->SetFileName(DataPath(c.Fixture).c_str());
  EXPECT_EQ(reader->GetExecutive()->Update(), 1);
  EXPECT_EQ(reader->GetNumberOfKORVADims(), 2);
}

// The inline counts fit together: hex3d has 36 points, so its geometry holds 36 * 3 = 108 values
// and its scalar attribute 36. Declaring 2 for those 36 covers the opposite case, a size too
// small. The HDF5 texts stop after "of" because what follows depends on where the data lies.
INSTANTIATE_TEST_SUITE_P(Files, DeclaredSizes,
  ::testing::Values(DeclaredSizeCase{ "InlineGeometry", "hex3d.korva", "<Geometry", "400000000 3",
                      "1200000000 values but its text holds 108" },
    DeclaredSizeCase{ "InlineTopology", "hex3d.korva", "<Topology", "400000000 8",
      "3200000000 values but its text holds 96" },
    DeclaredSizeCase{ "InlineAttribute", "hex3d.korva", "<Attribute", "400000000",
      "400000000 values but its text holds 36" },
    DeclaredSizeCase{ "InlineAttributeTooLong", "hex3d.korva", "<Attribute", "2",
      "2 values but its text holds 36" },
    DeclaredSizeCase{ "HDF5Geometry", "vector.korva", "<Geometry", "400000000 3",
      "1200000000 values but dataset /PGD1/XYZ of " },
    DeclaredSizeCase{ "HDF5Topology", "vector.korva", "<Topology", "400000000 3",
      "1200000000 values but dataset /PGD1/Connectivity of " },
    DeclaredSizeCase{ "HDF5Attribute", "vector.korva", "<Attribute", "400000000 3",
      "1200000000 values but dataset /PGD1/V_0 of " },
    DeclaredSizeCase{ "OlderInlineAttribute", "older_curvilinear_xml.korva", "<Attribute",
      "400000000", "400000000 values but its text holds 20" },
    DeclaredSizeCase{ "OlderInlineTopology", "older_curvilinear_xml.korva",
      "<Topology TopologyType=\"Polyline\"", "400000000 2",
      "800000000 values but its text holds 4" },
    // Same count of values, but Xdmf2 takes rows of 4 nodes for the 2 declared cells.
    DeclaredSizeCase{ "OlderTopologyRowsWiderThanCells", "older_curvilinear_xml.korva",
      "<Topology TopologyType=\"Polyline\"", "1 4",
      "2 elements of 4 nodes but its DataItem holds 4 connectivity values" },
    DeclaredSizeCase{ "OlderHDF5Geometry", "older_curvilinear_hdf5.korva", "<Geometry",
      "400000000 3", "1200000000 values but dataset /PGD1/XYZ of " },
    DeclaredSizeCase{ "OlderHDF5Attribute", "older_curvilinear_hdf5.korva", "<Attribute",
      "400000000", "400000000 values but dataset /PGD1/U_0 of " }),
  [](const ::testing::TestParamInfo<DeclaredSizeCase>& info) { return info.param.Name; });

struct SeveralProblemsCase
{
  const char* Name;
  // Adds a DOCTYPE with an external entity on top of the two problems that both cases have.
  bool ExternalEntity;
  /// What the error must say, and what it must not.
  const char* Reported;
  // A phrase from a check that comes later in the order; finding it would mean that the later
  // check had reported too.
  const char* NotReported;
};

std::ostream& operator<<(std::ostream& os, const SeveralProblemsCase& c)
{
  return os << c.Name;
}

class SeveralProblems : public ::testing::TestWithParam<SeveralProblemsCase>
{
};

// The checks before parsing share one read of the file, yet a file that fails several of them
// is refused for the same reason as when they ran one after the other: an external entity
// first, then an undescribed data item, then a declared size, wherever each stands in the file.
TEST_P(SeveralProblems, AreReportedInTheOrderOfTheChecks)
{
  const SeveralProblemsCase& c = GetParam();
  // The first data item declares too many values; the last attribute holds no data item.
  std::string text = korvatest::ReadText(
    WithDeclaredSize(DeclaredSizeCase{ c.Name, "hex3d.korva", "<Topology", "400000000 8", "" }));
  // The last attribute is cut from its opening tag to the end of its closing tag, whose length is
  // 12, and replaced by an element without content. The oversized topology stands earlier in the
  // file, so reporting by position would name the size first.
  const std::size_t last = text.rfind("<Attribute");
  const std::size_t close = text.find("</Attribute>", last) + 12;
  text.replace(
    last, close - last, "<Attribute Name=\"U_1\" AttributeType=\"Scalar\" Center=\"Node\"/>");
  if (c.ExternalEntity)
  {
    // A DOCTYPE is only allowed ahead of the root element, after the XML declaration if there is
    // one.
    const std::size_t root = text.find("<Xdmf");
    text.insert(root, "<!DOCTYPE Xdmf [ <!ENTITY secret SYSTEM \"file:///etc/hostname\"> ]>\n");
  }
  // This is the path WithDeclaredSize wrote to, so the file with all the problems replaces the
  // intermediate one.
  const std::string path = korvatest::ScratchPath(std::string(c.Name) + ".korva");
  korvatest::WriteText(path, text);

  auto reader = vtkSmartPointer<vtkKORVAReader>::New();
  korvatest::DiagnosticsCapture diagnostics;
  reader->SetFileName(path.c_str());
  EXPECT_EQ(reader->GetExecutive()->Update(), 0);
  const std::string reported = diagnostics.Text();
  EXPECT_NE(reported.find("Refusing to read"), std::string::npos) << reported;
  EXPECT_NE(reported.find(c.Reported), std::string::npos) << reported;
  EXPECT_EQ(reported.find(c.NotReported), std::string::npos) << reported;
}

INSTANTIATE_TEST_SUITE_P(Files, SeveralProblems,
  ::testing::Values(
    SeveralProblemsCase{ "ItemAndSize", false, "an Attribute has no DataItem (line", "declares" },
    SeveralProblemsCase{
      "EntityItemAndSize", true, "external entities are not allowed", "has no DataItem" }),
  [](const ::testing::TestParamInfo<SeveralProblemsCase>& info) { return info.param.Name; });

struct ProbeCase
{
  const char* Name;
  // A std::string rather than a character pointer, because the Binary case contains zero bytes and
  // passes its length of 12 explicitly.
  std::string Text;
  int Expected;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c)
{
  return os << c.Name;
}

class ReaderProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(ReaderProbe, RecognisesXdmfDocumentsOnly)
{
  const ProbeCase& c = GetParam();
  const std::string path = korvatest::ScratchPath(std::string(c.Name) + ".korva");
  korvatest::WriteText(path, c.Text);
  korvatest::DiagnosticsCapture diagnostics;
  vtkNew<vtkKORVAReader> reader;
  EXPECT_EQ(reader->CanReadFile(path.c_str()), c.Expected);
  // Probing a file of another kind is ordinary, so the answer 0 has to come without any message.
  EXPECT_EQ(diagnostics.Text(), "");
}

// The Declaration case never closes its root and still counts as 1, so the probe goes by how the
// document starts, not by its being complete. LongerRoot shows that the root name must match as a
// whole and not just begin with Xdmf.
INSTANTIATE_TEST_SUITE_P(Files, ReaderProbe,
  ::testing::Values(
    ProbeCase{ "Declaration", "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\">", 1 },
    ProbeCase{ "BareRoot", "<Xdmf/>", 1 }, ProbeCase{ "LongerRoot", "<XdmfX/>", 0 },
    ProbeCase{ "OtherRoot", "<?xml version=\"1.0\"?><VTKFile/>", 0 }, ProbeCase{ "Empty", "", 0 },
    ProbeCase{ "Binary", std::string("\x89HDF\r\n\x1a\n\0\0\0\0", 12), 0 },
    ProbeCase{ "Text", "x y z\n0 0 0\n", 0 }),
  [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.Name); });

TEST(Reader, ProbeOfMissingFileIsNo)
{
  vtkNew<vtkKORVAReader> reader;
  EXPECT_EQ(reader->CanReadFile(DataPath("no-such-file.korva").c_str()), 0);
  // A null name is answered with 0 just like a missing file; the last line makes sure that a real
  // fixture is still accepted.
  EXPECT_EQ(reader->CanReadFile(nullptr), 0);
  EXPECT_EQ(reader->CanReadFile(DataPath("heat_h5.korva").c_str()), 1);
}
