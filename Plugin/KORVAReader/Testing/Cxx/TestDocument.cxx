// The file-backed document in a plain VTK pipeline: model filling, raw
// outputs, time steps, uniform extents, fixed-position requests from
// downstream, array selection and bad files.
#include "FileDataAbstract.h"
#include "KORVATestData.h"
#include "KORVATestObjects.h"
#include "vtkKORVADocument.h"

#include "vtkCompositeDataSet.h"
#include "vtkDataSet.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkInformationDoubleVectorKey.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkObjectFactory.h"
#include "vtkPVInformationKeys.h"
#include "vtkPassInputTypeAlgorithm.h"
#include "vtkPointData.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkUnstructuredGrid.h"
#include "vtksys/SystemTools.hxx"

#include <gtest/gtest.h>

#include <cstdio>

#include <sstream>

using korvatest::DataPath;
using korvatest::Document;
using korvatest::Metadata;

namespace
{
/// A pass-through filter that asks its input for fixed positions, as a downstream consumer would.
class FixedPositionRequester : public vtkPassInputTypeAlgorithm
{
public:
  static FixedPositionRequester* New();
  vtkTypeMacro(FixedPositionRequester, vtkPassInputTypeAlgorithm);
  // Flat triples of KORVA dim, coordinate and value: { 1, 0, 25.0 } asks for coordinate 0 of KORVA
  // dim 1 at 25.
  std::vector<double> Request;

protected:
  int FillInputPortInformation(int, vtkInformation* info) override
  {
    // Accepting any data object lets the filter follow the document whether it gives a single grid
    // or a multiblock.
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObject");
    return 1;
  }
  int RequestUpdateExtent(
    vtkInformation*, vtkInformationVector** in, vtkInformationVector*) override
  {
    // The input information of this filter is the output information of the document, so a key set
    // in this pass is there when the document executes afterwards.
    in[0]->GetInformationObject(0)->Set(vtkKORVADocumentBaseStructure::UPDATE_FIXED_DIMENSIONS(),
      this->Request.data(), static_cast<int>(this->Request.size()));
    return 1;
  }
  int RequestData(vtkInformation*, vtkInformationVector** in, vtkInformationVector* out) override
  {
    vtkDataObject::GetData(out)->ShallowCopy(vtkDataObject::GetData(in[0]));
    return 1;
  }
};
vtkStandardNewMacro(FixedPositionRequester);

vtkSmartPointer<Document> OpenDocument(const std::string& name)
{
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(DataPath(name).c_str());
  // Preparing here fills the model before any pipeline pass, so tests can choose dims by index
  // right away; SetSpaceDims and SetTimeDim size their flags from the count found in the file.
  EXPECT_TRUE(document->PrepareDocument()) << name;
  return document;
}

std::string Title(vtkDataObject* data, const char* array)
{
  // An absent array, one that holds no strings and one with several values all give "<missing>",
  // which makes a failed comparison readable. The data object itself must not be null.
  auto* titles = vtkStringArray::SafeDownCast(data->GetFieldData()->GetAbstractArray(array));
  return titles && titles->GetNumberOfValues() == 1 ? titles->GetValue(0) : "<missing>";
}

std::vector<double> PublishedTimes(vtkAlgorithm* algorithm)
{
  // The values are copied because the pointer belongs to the information object and may not
  // outlive the next pass. No key gives an empty list.
  vtkInformation* info = algorithm->GetOutputInformation(0);
  std::vector<double> times;
  if (info->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()))
  {
    const double* values = info->Get(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
    times.assign(values, values + info->Length(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));
  }
  return times;
}
}

class DocumentModel : public ::testing::TestWithParam<const char*>
{
};

// The model reports the KORVA dims, names, units, bounds, fields and mode counts written in the
// file.
TEST_P(DocumentModel, IsFilledFromTheFile)
{
  const std::string name = GetParam();
  const Json::Value metadata = Metadata(name);
  auto document = OpenDocument(name);
  const std::vector<Json::Value> grids = korvatest::GridsInReaderOrder(metadata);
  // This count and the one per dim below are asserted, not just expected, because the loops index
  // the sidecar's lists with them.
  ASSERT_EQ(document->GetNumberOfKORVADims(), static_cast<int>(grids.size()));
  for (int i = 0; i < document->GetNumberOfKORVADims(); ++i)
  {
    const int dims = grids[i]["dims"].asInt();
    ASSERT_EQ(document->GetNumberOfDimsInEachKORVADim()->GetValue(i), dims);
    for (int j = 0; j < dims; ++j)
    {
      EXPECT_EQ(document->GetNamesOfDimension(i, j), grids[i]["names"][j].asString());
      EXPECT_EQ(document->GetUnitsOfDimension(i, j), grids[i]["units"][j].asString());
      // Every fixed coordinate starts at its lower bound.
      EXPECT_NEAR(document->GetPosOfEachDimension(i, j), grids[i]["min"][j].asDouble(), 1e-12);
    }
  }
  for (const char* kind : { "point_fields", "cell_fields" })
  {
    auto& modes = std::string(kind) == "point_fields" ? document->GetNumberOfModesOfPointData()
                                                      : document->GetNumberOfModesOfCellData();
    // Whole maps are compared, so a field that only the document lists fails as well as one it has
    // missed.
    std::map<std::string, unsigned int> expected;
    for (const std::string& field : metadata[kind].getMemberNames())
    {
      expected[field] = metadata[kind][field].asUInt();
    }
    EXPECT_EQ(modes, expected) << kind;
  }

  // Preparing again leaves the model as the user changed it: nothing is filled twice.
  const double moved = grids[0]["max"][0].asDouble();
  document->SetPosOfEachDimension(0, 0, moved);
  ASSERT_TRUE(document->PrepareDocument());
  EXPECT_EQ(document->GetPosOfEachDimension(0, 0), moved);
  EXPECT_EQ(document->GetNumberOfKORVADims(), static_cast<int>(grids.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentModel,
  ::testing::Values(
    "heat_xml.korva", "heat_h5.korva", "heat_float.korva", "mixed.korva", "underscore.korva"),
  [](const ::testing::TestParamInfo<const char*>& info)
  {
    // Test names may not contain a dot, so heat_xml.korva runs as heat_xml.
    std::string id = info.param;
    return id.substr(0, id.find('.'));
  });

TEST(Document, RawOutputOfOneSpaceDimIsItsMeshWithAxisTitles)
{
  const Json::Value metadata = Metadata("heat_h5.korva");
  auto document = OpenDocument("heat_h5.korva");
  // With reconstruction off the document hands out the grid as read, which is why its point and
  // cell counts can be compared with the sidecar.
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* output = vtkUnstructuredGrid::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  const Json::Value grid = korvatest::GridsInReaderOrder(metadata)[0];
  EXPECT_EQ(output->GetNumberOfPoints(), grid["points"].asInt());
  EXPECT_EQ(output->GetNumberOfCells(), grid["cells"].asInt());
  // The modes are not combined in raw output, so each one appears as an array with its mode number
  // in the name.
  EXPECT_NE(output->GetPointData()->GetArray("T_4"), nullptr);
  EXPECT_EQ(Title(output, "AxisTitleForX"), "x m");
  EXPECT_EQ(Title(output, "AxisTitleForY"), "y m");
  // The grid has two coordinates, hence no title for a third axis.
  EXPECT_EQ(output->GetFieldData()->GetAbstractArray("AxisTitleForZ"), nullptr);
  // Name and unit also travel separately on the title array, so a consumer need not split "x m".
  vtkInformation* info =
    output->GetFieldData()->GetAbstractArray("AxisTitleForX")->GetInformation();
  EXPECT_STREQ(info->Get(vtkKORVADocumentBaseStructure::NAME()), "x");
  EXPECT_STREQ(info->Get(vtkKORVADocumentBaseStructure::UNIT()), "m");
}

TEST(Document, RawOutputOfSeveralSpaceDimsIsAMultiblockNamedAfterTheGrids)
{
  auto document = OpenDocument("mixed.korva");
  document->DoReconstructionOff();
  document->SetSpaceDims({ 1, 2 }); // L (polyline t) and R (rectilinear p)
  document->Update();
  auto* blocks = vtkMultiBlockDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(blocks, nullptr);
  // Blocks exist only for the chosen dims and are numbered from 0: KORVA dim 1 becomes block 0 and
  // dim 2 becomes block 1.
  ASSERT_EQ(blocks->GetNumberOfBlocks(), 2u);
  EXPECT_STREQ(blocks->GetMetaData(0u)->Get(vtkCompositeDataSet::NAME()), "L");
  EXPECT_STREQ(blocks->GetMetaData(1u)->Get(vtkCompositeDataSet::NAME()), "R");
  // Each block has titles for its own coordinates, both starting at X.
  EXPECT_EQ(Title(blocks->GetBlock(0), "AxisTitleForX"), "t s");
  EXPECT_EQ(Title(blocks->GetBlock(1), "AxisTitleForX"), "p Pa");
  // Blocks keep the type of their grid; nothing is converted to a common one.
  EXPECT_EQ(blocks->GetBlock(1)->GetDataObjectType(), VTK_RECTILINEAR_GRID);
}

struct TimeCase
{
  int KORVADim;
  std::vector<double> Steps;
  const char* Label;
  const char* File = "time_kinds.korva";
};

std::ostream& operator<<(std::ostream& os, const TimeCase& c)
{
  return os << c.File << ", time KORVA dim " << c.KORVADim;
}

class DocumentTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(DocumentTime, StepsOfEachGridKindArePublishedAndCached)
{
  const TimeCase& c = GetParam();
  auto document = OpenDocument(c.File);
  document->SetTimeDim(c.KORVADim);
  document->UpdateInformation();
  const std::vector<double> times = PublishedTimes(document);
  ASSERT_EQ(times.size(), c.Steps.size());
  for (std::size_t i = 0; i < times.size(); ++i)
  {
    EXPECT_NEAR(times[i], c.Steps[i], 1e-12);
  }
  vtkInformation* info = document->GetOutputInformation(0);
  const double* range = info->Get(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
  ASSERT_NE(range, nullptr);
  EXPECT_DOUBLE_EQ(range[0], c.Steps.front());
  EXPECT_DOUBLE_EQ(range[1], c.Steps.back());
  EXPECT_STREQ(info->Get(vtkPVInformationKeys::TIME_LABEL_ANNOTATION()), c.Label);
  EXPECT_EQ(document->GetTimeStepsKORVADim(), c.KORVADim);

  // Asked again for the same time dim, the cached steps are published without reading the grid.
  document->DataSetOf(c.KORVADim) = nullptr;
  document->Modified();
  document->UpdateInformation();
  EXPECT_EQ(document->DataSetOf(c.KORVADim), nullptr);
  EXPECT_EQ(PublishedTimes(document), times);
}

INSTANTIATE_TEST_SUITE_P(GridKinds, DocumentTime,
  ::testing::Values(TimeCase{ 0, { 0.0, 0.25, 1.0 }, "t1 s" },
    TimeCase{ 1, { 0.0, 0.5, 1.0, 1.5, 2.0 }, "t2 s" }, TimeCase{ 2, { 0.1, 0.2, 0.4 }, "t3 s" },
    TimeCase{ 3, { 2.0, 2.5, 3.0 }, "t4 s" },
    // A time line whose X, Y and Z are three arrays (X_Y_Z), in HDF5 and in the older format.
    TimeCase{ 1, { 0.0, 0.5, 1.25, 2.0 }, "t s", "recon_split_geometry_time.korva" },
    TimeCase{ 1, { 0.0, 0.5, 1.25, 2.0 }, "t s", "recon_split_geometry_older.korva" }),
  [](const ::testing::TestParamInfo<TimeCase>& info)
  {
    std::string file = info.param.File;
    file = file.substr(0, file.find('.'));
    return file + "KORVADim" + std::to_string(info.param.KORVADim);
  });

TEST(Document, ClearingTheTimeDimRemovesTheTimeKeys)
{
  auto document = OpenDocument("time_kinds.korva");
  document->SetTimeDim(1);
  document->UpdateInformation();
  // The keys must be there first, otherwise their absence below would say nothing about the
  // removal.
  ASSERT_FALSE(PublishedTimes(document).empty());
  // Output information persists between passes, so the document has to remove the old keys itself;
  // merely not setting them would leave the former steps visible.
  document->ClearTime();
  document->UpdateInformation();
  vtkInformation* info = document->GetOutputInformation(0);
  EXPECT_FALSE(info->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));
  EXPECT_FALSE(info->Has(vtkStreamingDemandDrivenPipeline::TIME_RANGE()));
  EXPECT_FALSE(info->Has(vtkPVInformationKeys::TIME_LABEL_ANNOTATION()));
}

TEST(Document, UniformWholeExtentFollowsTheStride)
{
  auto document = OpenDocument("uniform_space.korva");
  document->SetSpaceDims({ 1, 2 }); // the two regular grids (the polyline comes first)
  document->SetStride(2, 2, 1);
  document->UpdateInformation();
  vtkInformation* info = document->GetOutputInformation(0);
  ASSERT_TRUE(info->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()));
  int extent[6];
  info->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent);
  // The extent counts points after striding and the spacing grows to match, so the lengths are
  // kept: 5 steps of 0.2 span 1 on the first axis and 10 steps of 0.2 span 2 on the second. The
  // unused third axis is one layer with spacing 1.
  EXPECT_EQ(std::vector<int>(extent, extent + 6), (std::vector<int>{ 0, 5, 0, 10, 0, 0 }));
  const double* spacing = info->Get(vtkDataObject::SPACING());
  EXPECT_NEAR(spacing[0], 0.2, 1e-12);
  EXPECT_NEAR(spacing[1], 0.2, 1e-12);
  EXPECT_NEAR(spacing[2], 1.0, 1e-12);
  // The output object already has its final type here, although no data pass has run.
  EXPECT_EQ(document->GetOutputDataObject(0)->GetDataObjectType(), VTK_UNIFORM_GRID);
}

TEST(Document, DownstreamFixedPositionRequests)
{
  auto document = OpenDocument("heat_xml.korva");
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  vtkNew<FixedPositionRequester> consumer;
  consumer->SetInputConnection(document->GetOutputPort());

  // Two triples in one request: KORVA dim 1 goes to 25 and KORVA dim 2 to 3.5.
  consumer->Request = { 1, 0, 25.0, 2, 0, 3.5 };
  consumer->Update();
  EXPECT_DOUBLE_EQ(document->GetPosOfEachDimension(1, 0), 25.0);
  EXPECT_DOUBLE_EQ(document->GetPosOfEachDimension(2, 0), 3.5);

  korvatest::DiagnosticsCapture diagnostics;
  // A request is read on the passes where the document executes.
  consumer->Request = { 1, 0, 50.0, 2 };
  document->Modified();
  consumer->Update();
  EXPECT_DOUBLE_EQ(document->GetPosOfEachDimension(1, 0), 25.0);

  // Here the length is right, so each triple is judged alone. KORVA dim 7 and coordinate 4 are
  // reported and skipped, and the third triple still moves KORVA dim 1 to 75.
  consumer->Request = { 7, 0, 1.0, 1, 4, 1.0, 1, 0, 75.0 };
  document->Modified();
  consumer->Update();
  EXPECT_DOUBLE_EQ(document->GetPosOfEachDimension(1, 0), 75.0);
  EXPECT_NE(diagnostics.Text().find("KORVA dim 7, which does not exist"), std::string::npos)
    << diagnostics.Text();
  EXPECT_NE(diagnostics.Text().find("coordinate 4 of KORVA dim 1"), std::string::npos);
}

// A document works from what it has read: a move after the file is gone still reconstructs,
// and only a new file name looks for a file again.
TEST(Document, MovesAfterTheFileIsRemovedStillReconstruct)
{
  // A private copy is removed below, which leaves the shared data file in place for other tests.
  const std::string path = korvatest::ScratchPath("removed.korva");
  korvatest::WriteText(path, korvatest::ReadText(DataPath("heat_xml.korva")));
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(path.c_str());
  ASSERT_TRUE(document->PrepareDocument());
  document->SetSpaceDims({ 0 });
  // This pass has to come before the removal, as it reads the data that the later move works from.
  document->Update();
  // Asserted because the rest would prove nothing with the file still there.
  ASSERT_EQ(std::remove(path.c_str()), 0);

  korvatest::DiagnosticsCapture diagnostics;
  document->SetPosOfEachDimension(1, 0, 75.0);
  // The executive's Update returns 1 or 0, whereas the algorithm's own Update returns nothing, so
  // success can be checked directly.
  EXPECT_EQ(document->GetExecutive()->Update(), 1) << diagnostics.Text();
  auto* moved = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(moved, nullptr);
  EXPECT_GT(moved->GetNumberOfPoints(), 0);
  // Even a warning counts as a failure here, as the document should not look for the file at all.
  EXPECT_EQ(diagnostics.Text(), "");

  // No file has this name. Changing the name is what makes the document open a file again, and the
  // pass now has to fail.
  document->SetFileName((path + ".other").c_str());
  EXPECT_EQ(document->GetExecutive()->Update(), 0);
  EXPECT_NE(diagnostics.Text().find("Error opening file "), std::string::npos);
}

// The cached product mesh is handed out again on every pass: a field no longer read leaves it.
TEST(Document, AFieldDeselectedBetweenPassesLeavesTheOutput)
{
  auto document = OpenDocument("heat_xml.korva");
  // Reconstruction is left on, so the field appears as T and not as one array per mode.
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  ASSERT_NE(output->GetPointData()->GetArray("T"), nullptr);

  // Mode -1 stands for all modes of the field.
  document->SetPointStatus("T", -1, 0);
  document->Update();
  // The output is fetched again because a pass may put another object in its place.
  output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetPointData()->GetArray("T"), nullptr);
  // Only the array goes; the mesh it was defined on stays.
  EXPECT_GT(output->GetNumberOfPoints(), 0);
}

TEST(Document, ArrayStatusChangesMarkHeavyDataOnlyOnARealChange)
{
  auto document = OpenDocument("heat_xml.korva");
  FileDataAbstract* data = document->Data();
  // Cleared by hand, so that a true value below can only come from the status change.
  data->HeavyDataModified = false;

  document->SetPointStatus("T", -1, 0);
  EXPECT_TRUE(data->HeavyDataModified);
  // One call with mode -1 has switched off all five arrays, T_0 to T_4.
  for (int m = 0; m < 5; ++m)
  {
    EXPECT_FALSE(data->GetPointArrayStatus(("T_" + std::to_string(m)).c_str()));
  }

  data->HeavyDataModified = false;
  // Repeating the same call must leave both the flag and the modification time alone, or each
  // redundant click would read the heavy data again.
  const vtkMTimeType before = document->GetMTime();
  document->SetPointStatus("T", -1, 0); // mode 0 already off
  EXPECT_FALSE(data->HeavyDataModified);
  EXPECT_EQ(document->GetMTime(), before);

  // A mode number of 0 or more touches that mode only: flux_2 goes off and flux_1 stays on.
  document->SetCellStatus("flux", 2, 0);
  EXPECT_TRUE(data->HeavyDataModified);
  EXPECT_FALSE(data->GetCellArrayStatus("flux_2"));
  EXPECT_TRUE(data->GetCellArrayStatus("flux_1"));

  // The next data pass reads without the switched-off arrays.
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetPointData()->GetArray("T_0"), nullptr);
  // Reading clears the flag, so the next pass can reuse what is in memory until a status really
  // changes.
  EXPECT_FALSE(data->HeavyDataModified);
}

// A file naming its modes T_00 to T_04: a field and each of its modes are selected under the
// names the file uses, and give what the same choice gives on the file naming them T_0 to T_4.
TEST(Document, ModesUnderZeroPaddedNamesAreSelectedByTheirField)
{
  std::string text = korvatest::ReadText(DataPath("heat_xml.korva"));
  const std::string plain = "Name=\"T_";
  for (std::size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + 1))
  {
    text.insert(at + plain.size(), "0");
  }
  const std::string padded = korvatest::ScratchPath("padded.korva");
  korvatest::WriteText(padded, text);
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(padded.c_str());
  ASSERT_TRUE(document->PrepareDocument());
  auto reference = OpenDocument("heat_xml.korva");
  EXPECT_EQ(document->GetNumberOfModesOfPointData("T"), 5u);

  document->SetPointStatus("T", -1, 0);
  for (int m = 0; m < 5; ++m)
  {
    EXPECT_FALSE(document->Data()->GetPointArrayStatus(("T_0" + std::to_string(m)).c_str())) << m;
  }
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetPointData()->GetArray("T"), nullptr);

  for (Document* each : { document.Get(), reference.Get() })
  {
    each->SetPointStatus("T", -1, 0);
    each->SetPointStatus("T", 3, 1);
    each->SetSpaceDims({ 0 });
    each->Update();
  }
  EXPECT_TRUE(document->Data()->GetPointArrayStatus("T_03"));
  korvatest::ExpectSamePointValues(
    document->GetOutputDataObject(0), reference->GetOutputDataObject(0), "T");
}

TEST(Document, PrintSelfListsTheKORVADims)
{
  auto document = OpenDocument("heat_xml.korva");
  std::ostringstream text;
  document->Print(text);
  // The expected pieces include their line ends, so a count of 3 does not match 30, and the
  // spacing has to be exact.
  EXPECT_NE(text.str().find("NumberOfKORVADims : 3\n"), std::string::npos);
  EXPECT_NE(text.str().find("Number of Dims in each Grid (0)  :2\n"), std::string::npos);
  EXPECT_NE(text.str().find("  Name [0][1] :y\n"), std::string::npos);
  EXPECT_NE(text.str().find("GetActiveKORVADimForTime[2]  :0\n"), std::string::npos);
}

struct BadFile
{
  const char* Name;
  std::string (*Make)(); // writes the file, returns its path
  const char* Diagnostic;
  /// Chosen as the time dim of the bad file, when not -1: its information pass fails.
  int TimeDim = -1;
};

namespace
{
std::string Write(const std::string& name, const std::string& text)
{
  const std::string path = korvatest::ScratchPath(name);
  korvatest::WriteText(path, text);
  return path;
}

std::string GoodText()
{
  // The variants are built from the same file that the test opens before and after, so they differ
  // from readable input only in the one change made.
  return korvatest::ReadText(DataPath("time_kinds.korva"));
}

std::string WithDoctype(const std::string& doctype)
{
  // XML allows a doctype only before the root element, so it is inserted right in front of it,
  // after any XML declaration. The file must contain "<Xdmf"; without it substr throws.
  std::string text = GoodText();
  const std::size_t root = text.find("<Xdmf");
  return text.substr(0, root) + doctype + "\n" + text.substr(root);
}

/// The good file with the first occurrence of from replaced by to.
std::string GoodTextWith(const std::string& from, const std::string& to)
{
  std::string text = GoodText();
  // The text to replace must occur in the file: otherwise find gives npos and replace throws,
  // which shows at once that the pattern no longer matches. Later occurrences stay as they are.
  text.replace(text.find(from), from.size(), to);
  return text;
}

/// The good file with its n-th element of that name (counted from 0), content included,
/// replaced by replacement.
std::string WithElement(
  std::string text, const std::string& name, int n, const std::string& replacement)
{
  std::size_t at = text.find("<" + name + " ");
  for (int k = 0; k < n; ++k)
  {
    at = text.find("<" + name + " ", at + 1);
  }
  const std::size_t open = text.find('>', at);
  const std::size_t end =
    text[open - 1] == '/' ? open + 1 : text.find("</" + name + ">", open) + name.size() + 3;
  return text.replace(at, end - at, replacement);
}

/// The good file whose first grid's Topology refers to path.
std::string TopologyReferringTo(const std::string& path)
{
  return WithElement(GoodText(), "Topology", 0, "<Topology Reference=\"" + path + "\"/>");
}

std::string MissingHeavyData()
{
  const std::string path = korvatest::ScratchPath("noh5.korva");
  std::string text = korvatest::ReadText(DataPath("heat_h5.korva"));
  // Point the heavy data at a file that does not exist.
  for (std::size_t at = text.find("heat_h5.h5"); at != std::string::npos;
       at = text.find("heat_h5.h5", at))
  {
    // The search text is 10 characters long, the new name 9. As the new name does not contain the
    // search text, resuming at the same position still moves on and the loop ends.
    text.replace(at, 10, "absent.h5");
  }
  korvatest::WriteText(path, text);
  return path;
}
}

// The library divides an attribute's values by the cells (or points) to find its components:
// fewer values than cells made a division by zero, a remainder a stranger's values.
TEST(Document, AttributeOfNoWholeNumberOfValuesPerCellFailsThePass)
{
  const std::string path = Write("few_cell_values.korva",
    GoodTextWith("<Topology TopologyType=\"Polyline\" NumberOfElements=\"4\"",
      "<Attribute Name=\"C_0\" AttributeType=\"Scalar\" Center=\"Cell\"><DataItem "
      "Dimensions=\"2\" Format=\"XML\">1 2</DataItem></Attribute>\n"
      "<Topology TopologyType=\"Polyline\" NumberOfElements=\"4\""));
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(path.c_str());
  document->DoReconstructionOff();
  ASSERT_TRUE(document->PrepareDocument());
  document->SetSpaceDims({ 1 });
  korvatest::DiagnosticsCapture diagnostics;
  EXPECT_EQ(document->GetExecutive()->Update(), 0);
  EXPECT_NE(diagnostics.Text().find("attribute C_0 of grid PGD2 holds 2 values, not a whole "
                                    "number per each of its grid's 4 cells"),
    std::string::npos)
    << diagnostics.Text();
}

std::ostream& operator<<(std::ostream& os, const BadFile& bad)
{
  return os << bad.Name;
}

class DocumentBadFile : public ::testing::TestWithParam<BadFile>
{
};

// A bad file fails the pass with a clear error and leaves the document usable for a good one,
// with the last good output intact in between.
TEST_P(DocumentBadFile, FailsThePassAndRecovers)
{
  const BadFile& bad = GetParam();
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(DataPath("time_kinds.korva").c_str());
  document->DoReconstructionOff();
  ASSERT_TRUE(document->PrepareDocument());
  document->SetSpaceDims({ 1 });
  if (bad.TimeDim >= 0)
  {
    document->SetTimeDim(0); // steps that must not stay for the bad file's time dim
  }
  document->Update();
  if (bad.TimeDim >= 0)
  {
    ASSERT_FALSE(PublishedTimes(document).empty());
  }
  auto* good = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(good, nullptr);
  const vtkIdType goodPoints = good->GetNumberOfPoints();
  ASSERT_EQ(goodPoints, 5);

  korvatest::DiagnosticsCapture diagnostics;
  document->SetFileName(bad.Make().c_str());
  if (bad.TimeDim >= 0)
  {
    ASSERT_TRUE(document->PrepareDocument());
    document->SetTimeDim(bad.TimeDim);
    EXPECT_EQ(document->GetExecutive()->UpdateInformation(), 0);
    EXPECT_TRUE(PublishedTimes(document).empty());
  }
  document->Update();
  EXPECT_NE(diagnostics.Text().find(bad.Diagnostic), std::string::npos) << diagnostics.Text();
  // Each problem is said once per pass asked for (a bad time dim is asked twice above), and
  // no tool that does not exist is named.
  if (bad.TimeDim < 0)
  {
    EXPECT_EQ(diagnostics.Text().find(bad.Diagnostic), diagnostics.Text().rfind(bad.Diagnostic))
      << diagnostics.Text();
  }
  EXPECT_EQ(diagnostics.Text().find("updatekorva"), std::string::npos) << diagnostics.Text();
  vtkDataObject* kept = document->GetOutputDataObject(0);
  ASSERT_NE(kept, nullptr);
  if (auto* keptSet = vtkDataSet::SafeDownCast(kept))
  {
    EXPECT_EQ(keptSet->GetNumberOfPoints(), goodPoints);
  }

  document->SetFileName(DataPath("time_kinds.korva").c_str());
  ASSERT_TRUE(document->PrepareDocument());
  document->SetSpaceDims({ 1 });
  document->Update();
  auto* again = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetNumberOfPoints(), goodPoints);
}

INSTANTIATE_TEST_SUITE_P(Files, DocumentBadFile,
  ::testing::Values(BadFile{ "Missing", [] { return korvatest::ScratchPath("missing.korva"); },
                      "Error opening file " },
    BadFile{ "Empty", [] { return Write("empty.korva", ""); },
      "with the old reader (xdmf2) sorry I give up" },
    BadFile{ "Truncated",
      [] { return Write("truncated.korva", GoodText().substr(0, GoodText().size() / 2)); },
      "Failed to parse xdmf file: " },
    BadFile{ "NotXml",
      [] { return Write("binary.korva", std::string("\x89PNG\r\n\x1a\n\0\0", 10)); },
      "with the old reader (xdmf2) sorry I give up" },
    BadFile{ "NoGrids",
      []
      {
        return Write("no_grids.korva",
          "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\"><Domain></Domain></Xdmf>\n");
      },
      "no_grids.korva holds no grid" },
    // Refused before a library reads it: they allocate the declared size before they find the
    // file missing.
    BadFile{ "MissingHeavyData", MissingHeavyData, "absent.h5: file not found" },
    BadFile{ "ExternalEntity",
      []
      {
        return Write("entity.korva",
          WithDoctype("<!DOCTYPE Xdmf [ <!ENTITY secret SYSTEM \"file:///etc/hostname\"> ]>"));
      },
      "external entities are not allowed" },
    BadFile{ "ExternalParameterEntity",
      []
      {
        return Write("pentity.korva",
          WithDoctype(
            "<!DOCTYPE Xdmf [ <!ENTITY % remote SYSTEM \"http://127.0.0.1:9/x.dtd\"> ]>"));
      },
      "external entities are not allowed" },
    BadFile{ "EntityThroughParameterEntity",
      []
      {
        return Write("nested.korva",
          WithDoctype("<!DOCTYPE Xdmf [ <!ENTITY % decl \"<!ENTITY leak SYSTEM "
                      "'file:///etc/hostname'>\"> %decl; ]>"));
      },
      "external entities are not allowed" },
    // The Xdmf2 library reads "0.25.5" as two values, past the array it sized from Dimensions,
    // and stops at "1,5", leaving the rest of the array unset.
    BadFile{ "ValueOfTwoNumbers",
      [] { return Write("two_numbers.korva", GoodTextWith("\n0.25 0.0", "\n0.25.5 0.0")); },
      "holds \"0.25.5\", which is not a number" },
    BadFile{ "DecimalComma",
      [] { return Write("comma.korva", GoodTextWith("\n0.25 0.0", "\n0,25 0.0")); },
      "holds \"0,25\", which is not a number" },
    // Xdmf2 leaves the centre of such an attribute unset and reads it.
    BadFile{ "OlderUnknownCenter",
      [] { return Write("center.korva", GoodTextWith("Center=\"Node\"", "Center=\"Nodal\"")); },
      "a Center \"Nodal\" that the older reader does not know" },
    // Xdmf2 reads the text of the whole content as values, past the array it sized.
    BadFile{ "ElementAmongValues",
      []
      {
        return Write("element_in_values.korva",
          GoodTextWith("\n0.25 0.0 0.0",
            "\n0.25 <Attribute Name=\"V\"><DataItem Dimensions=\"1\">"
            "7</DataItem></Attribute> 0.0 0.0"));
      },
      "holds values and a <Attribute> element" },
    // Xdmf2 reads the points of one item and counts them from the other.
    BadFile{ "GeometryOfTwoItems",
      []
      {
        return Write("two_items.korva",
          GoodTextWith("1.0 0.0 0.0\n</DataItem>",
            "1.0 0.0 0.0\n</DataItem>\n<DataItem Dimensions=\"4 3\" Format=\"XML\">"
            "0 0 0 1 0 0 2 0 0 3 0 0</DataItem>"));
      },
      "a Geometry of type XYZ holds 2 DataItems but takes at most 1" },
    // Xdmf2 takes the declared count of mixed cells and reads past the four that are there.
    BadFile{ "MixedCellsPastTheData",
      []
      {
        return Write("mixed.korva",
          GoodTextWith("<Topology TopologyType=\"Polyline\" NumberOfElements=\"4\" "
                       "NodesPerElement=\"2\">\n        <DataItem Dimensions=\"4 2\" "
                       "NumberType=\"Int\" Precision=\"4\" Format=\"XML\">\n0 1\n1 2\n2 3\n3 4\n",
            "<Topology TopologyType=\"Mixed\" NumberOfElements=\"5\">\n<DataItem "
            "Dimensions=\"16\" NumberType=\"Int\" Precision=\"4\" Format=\"XML\">\n"
            "2 2 0 1 2 2 1 2 2 2 2 3 2 2 3 4\n"));
      },
      "a Mixed Topology declares 5 cells but its connectivity holds 4" },
    // References are resolved before a library sees them: the Xdmf2 library follows a cycle
    // for ever. A cycle, a path to nothing and one to another kind of element are refused.
    BadFile{ "ReferenceCycle",
      []
      {
        return Write("cycle.korva",
          WithElement(TopologyReferringTo("/Xdmf/Domain/Grid[2]/Topology[1]"), "Topology", 1,
            "<Topology Reference=\"/Xdmf/Domain/Grid[1]/Topology[1]\"/>"));
      },
      "the reference \"/Xdmf/Domain/Grid[2]/Topology[1]\" of a <Topology> element (line 5) "
      "leads back to itself" },
    BadFile{ "ReferenceToItself",
      []
      {
        return Write("self.korva",
          WithElement(GoodText(), "DataItem", 1,
            "<DataItem Reference=\"XML\">\n/Xdmf/Domain/Grid[1]/Geometry/DataItem[1]\n"
            "</DataItem>"));
      },
      "the reference \"/Xdmf/Domain/Grid[1]/Geometry/DataItem[1]\" of a <DataItem> element "
      "(line 11) leads back to itself (a reference cycle)" },
    BadFile{ "DanglingReference",
      [] { return Write("dangling.korva", TopologyReferringTo("/Xdmf/Domain/Grid[9]/Topology")); },
      "\"/Xdmf/Domain/Grid[9]/Topology\" of a <Topology> element (line 5) names no element" },
    BadFile{ "ReferenceToAnotherKind",
      [] { return Write("kind.korva", TopologyReferringTo("/Xdmf/Domain/Grid[2]/Geometry")); },
      "names a <Geometry> element, not a <Topology>" },
    BadFile{ "ReferenceNotAPath",
      [] { return Write("notpath.korva", TopologyReferringTo("/Xdmf/Domain/Grid[(")); },
      "\"/Xdmf/Domain/Grid[(\" of a <Topology> element (line 5) is not an XPath" },
    // Xdmf2 (here because the Xdmf3 library refuses an Information without Name) stops at
    // "nan" and leaves the rest of the array unset.
    BadFile{ "OlderNaN",
      []
      {
        std::string text = GoodTextWith("\n0.25 0.0", "\nnan 0.0");
        text.replace(text.find("Information Name="), 17, "Information name=");
        return Write("older_nan.korva", text);
      },
      "holds \"nan\", which is not a finite number" },
    // The libraries interlace the three arrays as they are: points of several points' values.
    BadFile{ "SplitCoordinatesOfUnequalSizes",
      []
      {
        std::string text = korvatest::ReadText(DataPath("recon_split_geometry_fixed.korva"));
        const std::string x = "Dimensions=\"4\" NumberType=\"Float\" Precision=\"8\" "
                              "Format=\"XML\">\n0.0 0.5 1.25 2.0\n";
        text.replace(text.find(x), x.size(),
          "Dimensions=\"3\" NumberType=\"Float\" Precision=\"8\" Format=\"XML\">\n0.0 0.5 1.25\n");
        return Write("split_unequal.korva", text);
      },
      "a Geometry of type X_Y_Z holds coordinate arrays of 3, 4 and 4 values" },
    // The time steps would be read from the points the cells name, past the three there are.
    BadFile{ "TimeCellPastThePoints", [] { return DataPath("time_past_its_points.korva"); },
      "is inconsistent: cell 1 uses point 7 of a mesh of 3 points", 1 }),
  [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.Name); });

TEST(Document, InternalEntitiesAndTheStandardDoctypeStayReadable)
{
  // The counterpart of the refused doctypes: an entity whose value is written in the file itself,
  // and a doctype that names Xdmf.dtd, which the test does not write.
  const std::string path = korvatest::ScratchPath("doctype.korva");
  korvatest::WriteText(
    path, WithDoctype("<!DOCTYPE Xdmf SYSTEM \"Xdmf.dtd\" [ <!ENTITY unit \"s\"> ]>"));
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(path.c_str());
  EXPECT_TRUE(document->PrepareDocument());
  // All four grids are found, the same number as without the doctype.
  EXPECT_EQ(document->GetNumberOfKORVADims(), 4);
}
