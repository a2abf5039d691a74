// The Xdmf3 back end on generated files: grid enumeration, records, array
// inventory and selection, heavy-data reads and re-parsing.
#include "KORVATestData.h"
#include "XDMF3Data.h"

#include "vtkCellData.h"
#include "vtkDataSet.h"
#include "vtkPointData.h"
#include "vtksys/SystemTools.hxx"

#include <gtest/gtest.h>

#include <set>

using korvatest::DataPath;
using korvatest::Metadata;

namespace
{
// The calls must run in this order: the file is parsed, the domain chosen, then the grids
// prepared. PrepareGrids returns true only when it had something to prepare, so the last check
// also shows that the object starts unprepared. The EXPECT checks do not stop a test, so a pointer
// comes back even after a failed step.
std::unique_ptr<XDMF3Data> Open(const std::string& name)
{
  auto data = std::make_unique<XDMF3Data>();
  EXPECT_TRUE(data->OpenFile(DataPath(name).c_str())) << name;
  EXPECT_TRUE(data->SetActiveDomain(nullptr));
  EXPECT_TRUE(data->PrepareGrids());
  return data;
}

// Copies a JSON array of text into a vector in the same order. The record test indexes the result
// by coordinate, so the sidecar must list at least "dims" names and units.
std::vector<std::string> Strings(const Json::Value& list)
{
  std::vector<std::string> strings;
  for (const Json::Value& item : list)
  {
    strings.push_back(item.asString());
  }
  return strings;
}

// The sidecar's type code is used unchanged: unlike the Xdmf2 back end, this one reports a regular
// grid as VTK_UNIFORM_GRID, not as image data.
int ReaderType(const Json::Value& grid)
{
  return grid["vtk_type"].asInt();
}
}

// The parameter is a fixture's file name. Each case opens its own XDMF3Data, so no state passes
// from one file to the next.
class XDMF3DataRecords : public ::testing::TestWithParam<const char*>
{
};

// Every grid's record (kind, name, coordinates, units, bounds) matches what the generator wrote.
TEST_P(XDMF3DataRecords, MatchTheWrittenGrids)
{
  const std::string name = GetParam();
  const Json::Value metadata = Metadata(name);
  auto data = Open(name);
  // The back end numbers grids by kind, so the sidecar's list has to be put in the same order
  // before entry k can be compared with record k.
  const std::vector<Json::Value> grids = korvatest::GridsInReaderOrder(metadata);
  // This must stop the test on a mismatch, because the loop runs over the reader's count and uses
  // it to index the expected grids.
  ASSERT_EQ(data->GetNumberOfGrids(), static_cast<int>(grids.size()));

  for (int k = 0; k < data->GetNumberOfGrids(); ++k)
  {
    SCOPED_TRACE("grid " + std::to_string(k));
    const Json::Value& expected = grids[k];
    const GridInfo record = data->GetGridInfo(k);
    EXPECT_EQ(record.Name, expected["name"].asString());
    EXPECT_EQ(record.DataType, ReaderType(expected));
    const int dims = expected["dims"].asInt();
    // The checks below index the record's vectors up to this count, so a difference has to end the
    // test here.
    ASSERT_EQ(record.NumberOfDims, dims);
    const std::vector<std::string> names = Strings(expected["names"]);
    const std::vector<std::string> units = Strings(expected["units"]);
    for (int j = 0; j < dims; ++j)
    {
      EXPECT_EQ(record.DimNames[j], names[j]);
      EXPECT_EQ(record.DimUnits[j], units[j]);
      EXPECT_NEAR(record.Min[j], expected["min"][j].asDouble(), 1e-12);
      EXPECT_NEAR(record.Max[j], expected["max"][j].asDouble(), 1e-12);
    }
    // Origin, spacing and last index are compared only for grids whose sidecar entry has an
    // origin; for the others these fields are left unchecked.
    if (expected.isMember("origin"))
    {
      for (int j = 0; j < dims; ++j)
      {
        EXPECT_DOUBLE_EQ(record.Origin[j], expected["origin"][j].asDouble());
        EXPECT_DOUBLE_EQ(record.Spacing[j], expected["spacing"][j].asDouble());
        EXPECT_EQ(record.LastIndex[j], expected["last_index"][j].asInt());
      }
    }
  }
  // Several grids come out as a multiblock set, while a file with a single grid gives that grid's
  // own type.
  const int outputType = grids.size() > 1 ? VTK_MULTIBLOCK_DATA_SET : ReaderType(grids[0]);
  EXPECT_EQ(data->GetOutputDataType(), outputType);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XDMF3DataRecords,
  ::testing::Values("heat_xml.korva", "heat_h5.korva", "mixed.korva", "nodims.korva", "units.korva",
    "time_kinds.korva", "uniform_space.korva", "hex3d.korva", "curvi.korva"),
  [](const ::testing::TestParamInfo<const char*>& info)
  {
    // GoogleTest does not accept a dot in a parameter name, so the extension is cut:
    // "heat_xml.korva" becomes "heat_xml".
    std::string id = info.param;
    return id.substr(0, id.find('.'));
  });

// The file order R, Q, U, L becomes Q, L, R, U. The two unstructured grids come first and keep
// their file order between them, then the rectilinear grid, then the regular one. A grid's number
// is therefore not its position in the file.
TEST(XDMF3Data, GridsAreNumberedByKindThenFileOrder)
{
  auto data = Open("mixed.korva");
  std::vector<std::string> names;
  std::vector<int> types;
  for (int k = 0; k < data->GetNumberOfGrids(); ++k)
  {
    names.push_back(data->GetGridInfo(k).Name);
    types.push_back(data->GetGridInfo(k).DataType);
  }
  // File order R (rectilinear), Q (quads), U (regular), L (polyline).
  EXPECT_EQ(names, (std::vector<std::string>{ "Q", "L", "R", "U" }));
  EXPECT_EQ(types,
    (std::vector<int>{
      VTK_UNSTRUCTURED_GRID, VTK_UNSTRUCTURED_GRID, VTK_RECTILINEAR_GRID, VTK_UNIFORM_GRID }));
}

TEST(XDMF3Data, DimsValuesOutsideTheMeshAreReportedAndKeptInBounds)
{
  // The capture has to exist before Open, or messages given while the file is parsed and prepared
  // would be missed.
  korvatest::DiagnosticsCapture diagnostics;
  auto data = Open("bad_dims.korva");
  ASSERT_EQ(data->GetNumberOfGrids(), 4);
  // "abc" and "-1" give no coordinates, "7" is cut to the three axes of an XYZ mesh.
  EXPECT_EQ(data->GetGridInfo(0).NumberOfDims, 0);
  EXPECT_EQ(data->GetGridInfo(1).NumberOfDims, 0);
  const GridInfo clamped = data->GetGridInfo(2);
  EXPECT_EQ(clamped.NumberOfDims, 3);
  // The bounds are sized by the reduced count, not by the 7 in the file, so a loop up to
  // NumberOfDims stays inside them.
  EXPECT_EQ(clamped.Min.size(), 3u);
  EXPECT_EQ(data->GetGridInfo(3).NumberOfDims, 3);
  const std::string text = diagnostics.Text();
  EXPECT_NE(text.find("\"abc\" is not a number"), std::string::npos) << text;
  EXPECT_NE(text.find("value -1 is outside"), std::string::npos) << text;
  EXPECT_NE(text.find("value 7 is outside"), std::string::npos) << text;
}

TEST(XDMF3Data, ArrayInventoryListsPointThenCellArraysWithTheirCentres)
{
  const Json::Value metadata = Metadata("underscore.korva");
  auto data = Open("underscore.korva");
  std::set<std::string> points;
  std::set<std::string> cells;
  for (int i = 0; i < data->GetNumberOfArrays(); ++i)
  {
    const ArrayInfo info = data->GetArrayInfo(i);
    // The next statement files whatever is not a point array under cells, so an unexpected centre
    // must stop the test first.
    ASSERT_TRUE(
      info.Center == FileDataAbstract::PointCenter || info.Center == FileDataAbstract::CellCenter);
    (info.Center == FileDataAbstract::PointCenter ? points : cells).insert(info.Name);
  }
  // "plain" has no mode number and is added by hand. Each field of the sidecar adds one name per
  // mode, counted from 0: a field "A" with 2 modes would give A_0 and A_1.
  std::set<std::string> expectedPoints{ "plain" };
  for (const std::string& field : metadata["point_fields"].getMemberNames())
  {
    for (int m = 0; m < metadata["point_fields"][field].asInt(); ++m)
    {
      expectedPoints.insert(field + "_" + std::to_string(m));
    }
  }
  EXPECT_EQ(points, expectedPoints);
  EXPECT_EQ(cells, (std::set<std::string>{ "T_0" }));
  // A set hides repeated names, so the back end's own count is compared with the set's size to
  // show that no point array is listed twice.
  EXPECT_EQ(data->GetNumberOfPointArrays(), static_cast<int>(expectedPoints.size()));
  EXPECT_STREQ(data->GetPointArrayName(0), expectedPoints.begin()->c_str()); // ascending by name
}

TEST(XDMF3Data, HeavyReadsHonourTheSelectionAndSurviveAReparse)
{
  const Json::Value metadata = Metadata("heat_h5.korva");
  auto data = Open("heat_h5.korva");
  // A name the back end has never seen counts as switched on, so arrays are read unless they are
  // switched off.
  EXPECT_TRUE(data->GetPointArrayStatus("never listed"));
  data->SetPointArrayStatus("T_1", 0);
  data->SetCellArrayStatus("flux_0", 0);
  EXPECT_FALSE(data->GetPointArrayStatus("T_1"));

  int stride[3] = { 1, 1, 1 };
  // Each axis runs from 0 to -1, an empty range, which asks for the whole grid: the point and cell
  // counts below are the full ones.
  int extents[6] = { 0, -1, 0, -1, 0, -1 };
  vtkDataSet* space = data->ReadGridData(0, stride, extents);
  ASSERT_NE(space, nullptr);
  const Json::Value grid = korvatest::GridsInReaderOrder(metadata)[0];
  EXPECT_EQ(space->GetNumberOfPoints(), grid["points"].asInt());
  EXPECT_EQ(space->GetNumberOfCells(), grid["cells"].asInt());
  EXPECT_EQ(space->GetCellType(0), grid["cell_type"].asInt());
  EXPECT_NE(space->GetPointData()->GetArray("T_0"), nullptr);
  EXPECT_EQ(space->GetPointData()->GetArray("T_1"), nullptr);
  EXPECT_EQ(space->GetCellData()->GetArray("flux_0"), nullptr);
  EXPECT_NE(space->GetCellData()->GetArray("flux_1"), nullptr);

  // A second open is free; after ForceUpdate the file is parsed again into the same selections.
  EXPECT_TRUE(data->OpenFile(DataPath("heat_h5.korva").c_str()));
  EXPECT_TRUE(data->GridsPrepared());
  // Opening the file that is already parsed keeps the prepared grids, so there is nothing left to
  // prepare and the call returns false.
  EXPECT_FALSE(data->PrepareGrids());
  // The flag is cleared first so that the check after ForceUpdate proves that ForceUpdate itself
  // sets it.
  data->HeavyDataModified = false;
  data->ForceUpdate();
  EXPECT_TRUE(data->HeavyDataModified);
  EXPECT_FALSE(data->FileParsed);
  EXPECT_TRUE(data->OpenFile(DataPath("heat_h5.korva").c_str()));
  // Parsing again discards the prepared state, so PrepareGrids is needed once more and now returns
  // true.
  EXPECT_FALSE(data->GridsPrepared());
  EXPECT_TRUE(data->PrepareGrids());
  EXPECT_TRUE(data->GridsPrepared());
  EXPECT_FALSE(data->GetPointArrayStatus("T_1"));
  // The grid is read anew after the second parse instead of reusing the earlier pointer. T_1 is
  // still left out, while T_2, which was never switched off, is there.
  space = data->ReadGridData(0, stride, extents);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetPointData()->GetArray("T_1"), nullptr);
  EXPECT_NE(space->GetPointData()->GetArray("T_2"), nullptr);
}

TEST(XDMF3Data, UnparseableFileGivesItsReasonAndFalse)
{
  const std::string path = korvatest::ScratchPath("broken.korva");
  // The text ends inside the Grid start tag, so it is not well-formed XML.
  korvatest::WriteText(path, "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\"><Domain><Grid");
  korvatest::DiagnosticsCapture diagnostics;
  // The object is built directly because the Open helper expects every step to succeed.
  XDMF3Data data;
  EXPECT_FALSE(data.OpenFile(path.c_str()));
  EXPECT_FALSE(data.FileParsed);
  EXPECT_FALSE(data.GetParseError().empty());
  // The document says it, once, with what the older library made of the file.
  EXPECT_EQ(diagnostics.Text(), "");
}

namespace
{
// Builds a Grid element of two line cells, 0-1 and 1-2, over three points. The text xs must hold
// nine numbers, x y z for each point. Both arguments are pasted into the XML unescaped. There is
// no "Dims" information, so such a grid gets default coordinate names.
std::string Polyline(const std::string& name, const std::string& xs)
{
  return "<Grid Name=\"" + name +
    "\" GridType=\"Uniform\"><Topology TopologyType=\"Polyline\" NumberOfElements=\"2\" "
    "NodesPerElement=\"2\"><DataItem Dimensions=\"2 2\" NumberType=\"Int\" Format=\"XML\">0 1 1 "
    "2</DataItem></Topology><Geometry GeometryType=\"XYZ\"><DataItem Dimensions=\"3 3\" "
    "NumberType=\"Float\" Precision=\"8\" Format=\"XML\">" +
    xs + "</DataItem></Geometry></Grid>";
}
}

TEST(XDMF3Data, GridsInsideCollectionsFollowTheTopLevelOnes)
{
  // Mesh dimensions are written slowest axis first, so "1 3" means one point along Y and three
  // along X. Y is flat, which leaves X from 0 to 2 as the only coordinate.
  const std::string rectilinear =
    "<Grid Name=\"R0\" GridType=\"Uniform\"><Topology TopologyType=\"2DRectMesh\" Dimensions=\"1 "
    "3\"/><Geometry GeometryType=\"VXVY\"><DataItem Dimensions=\"3\" NumberType=\"Float\" "
    "Format=\"XML\">0 1 2</DataItem><DataItem Dimensions=\"1\" NumberType=\"Float\" "
    "Format=\"XML\">0</DataItem></Geometry></Grid>";
  // Origin and spacing are also written in Z Y X order, so the 5 and the 0.5 belong to X. Four
  // points then run from 5 to 5 + 3 * 0.5 = 6.5.
  const std::string regular =
    "<Grid Name=\"G1\" GridType=\"Uniform\"><Topology TopologyType=\"3DCoRectMesh\" "
    "Dimensions=\"1 1 4\"/><Geometry GeometryType=\"ORIGIN_DXDYDZ\"><DataItem Dimensions=\"3\" "
    "NumberType=\"Float\" Format=\"XML\">0 0 5</DataItem><DataItem Dimensions=\"3\" "
    "NumberType=\"Float\" Format=\"XML\">1 1 0.5</DataItem></Geometry></Grid>";
  const std::string path = korvatest::ScratchPath("collection.korva");
  korvatest::WriteText(path,
    "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\"><Domain>" + rectilinear +
      Polyline("L0", "0 0 0 0.5 0 0 0.9 0 0") +
      "<Grid Name=\"Coll\" GridType=\"Collection\" CollectionType=\"Spatial\">" + regular +
      Polyline("L1", "1 0 0 1.5 0 0 1.9 0 0") + "</Grid></Domain></Xdmf>\n");

  XDMF3Data data;
  ASSERT_TRUE(data.OpenFile(path.c_str()));
  ASSERT_TRUE(data.PrepareGrids());
  ASSERT_EQ(data.GetNumberOfGrids(), 4);
  // The file holds R0, L0, then a collection with G1 and L1. The ordering by kind is applied to
  // the top level first (L0, R0) and then separately inside the collection (L1, G1). One ordering
  // over all grids would have put L1 before R0.
  const std::vector<std::string> names{ "L0", "R0", "L1", "G1" };
  const std::vector<int> types{ VTK_UNSTRUCTURED_GRID, VTK_RECTILINEAR_GRID, VTK_UNSTRUCTURED_GRID,
    VTK_UNIFORM_GRID };
  const std::vector<double> minima{ 0.0, 0.0, 1.0, 5.0 };
  const std::vector<double> maxima{ 0.9, 2.0, 1.9, 6.5 };
  for (int k = 0; k < 4; ++k)
  {
    SCOPED_TRACE(names[k]);
    const GridInfo record = data.GetGridInfo(k);
    EXPECT_EQ(record.Name, names[k]);
    EXPECT_EQ(record.DataType, types[k]);
    ASSERT_EQ(record.NumberOfDims, 1);
    // The default name carries the grid's number in the reader's order, so R0, first in the file,
    // gets "C1 X".
    EXPECT_EQ(record.DimNames[0], "C" + std::to_string(k) + " X");
    EXPECT_NEAR(record.Min[0], minima[k], 1e-12);
    EXPECT_NEAR(record.Max[0], maxima[k], 1e-12);
    int stride[3] = { 1, 1, 1 };
    int extents[6] = { 0, -1, 0, -1, 0, -1 };
    vtkDataSet* grid = data.ReadGridData(k, stride, extents);
    ASSERT_NE(grid, nullptr);
    // G1, at index 3, has four points; the other three grids have three each.
    EXPECT_EQ(grid->GetNumberOfPoints(), k == 3 ? 4 : 3);
  }
}

TEST(XDMF3Data, ABareFileNameFindsItsHeavyDataBesideIt)
{
  // The working directory belongs to the whole process, so it is remembered here and put back for
  // the tests that follow.
  const std::string folder = vtksys::SystemTools::GetCurrentWorkingDirectory();
  ASSERT_TRUE(vtksys::SystemTools::ChangeDirectory(korvatest::DataPath("")));
  XDMF3Data data;
  // The result is kept and checked only after the directory is restored, since a failing ASSERT
  // returns at once and would leave the process in the data folder. The heavy data is read after
  // the switch back, so its location must not depend on the current directory at that moment.
  const bool opened = data.OpenFile("heat_h5.korva");
  vtksys::SystemTools::ChangeDirectory(folder);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(data.PrepareGrids());
  int stride[3] = { 1, 1, 1 };
  int extents[6] = { 0, -1, 0, -1, 0, -1 };
  vtkDataSet* grid = data.ReadGridData(0, stride, extents);
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(grid->GetPointData()->GetArray("T_0"), nullptr);
}

namespace
{
/// An attribute V_0 whose values a data item computes or selects, and what is said of it.
struct ComputedItemCase
{
  // Names both the generated test and its scratch file, so it must be unique and hold only
  // characters that GoogleTest accepts in a test name.
  const char* Name;
  std::string Item;
  // The text expected right after the grid and attribute names in the error message.
  const char* Reported;
};

// Lets GoogleTest show a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const ComputedItemCase& c)
{
  return os << c.Name;
}

/// A polyline of three points with U_0 stored plainly and V_0 given by item.
std::string GridWithItem(const std::string& item)
{
  std::string grid = Polyline("PGD1", "0 0 0 1 0 0 2 0 0");
  // The attributes go in front of the last closing Grid tag, which puts them inside the polyline's
  // own element.
  grid.insert(grid.rfind("</Grid>"),
    "<Attribute Name=\"U_0\" Center=\"Node\"><DataItem Dimensions=\"3\" NumberType=\"Float\" "
    "Precision=\"8\" Format=\"XML\">1 2 3</DataItem></Attribute>"
    "<Attribute Name=\"V_0\" Center=\"Node\">" +
      item + "</Attribute>");
  return "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\"><Domain>" + grid + "</Domain></Xdmf>";
}

// A source of two rows and three columns, 1 2 3 and 4 5 6, from which the HyperSlab cases select.
const std::string TwoModes = "<DataItem Dimensions=\"2 3\" NumberType=\"Float\" Precision=\"8\" "
                             "Format=\"XML\">1 2 3 4 5 6</DataItem>";

class XDMF3DataComputedItems : public ::testing::TestWithParam<ComputedItemCase>
{
};
}

// Values a data item computes (a Function) or selects from outside its source array are left
// out with an error that names the attribute and the reason; the other arrays are read.
TEST_P(XDMF3DataComputedItems, AreLeftOutWithTheirName)
{
  const ComputedItemCase& c = GetParam();
  const std::string path = korvatest::ScratchPath(std::string("computed_") + c.Name + ".korva");
  korvatest::WriteText(path, GridWithItem(c.Item));
  korvatest::DiagnosticsCapture diagnostics;
  XDMF3Data data;
  // Opening and preparing still succeed: an item that cannot be used costs only its own attribute,
  // not the grid or the file.
  ASSERT_TRUE(data.OpenFile(path.c_str()));
  ASSERT_TRUE(data.PrepareGrids());
  int stride[3] = { 1, 1, 1 };
  int extents[6] = { 0, -1, 0, -1, 0, -1 };
  vtkDataSet* grid = data.ReadGridData(0, stride, extents);
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(grid->GetPointData()->GetArray("U_0"), nullptr);
  EXPECT_EQ(grid->GetPointData()->GetArray("V_0"), nullptr);
  const std::string text = diagnostics.Text();
  EXPECT_NE(
    text.find(std::string("grid \"PGD1\": attribute \"V_0\": ") + c.Reported), std::string::npos)
    << text;
}

// The three rows of a HyperSlab's first item are start, stride and count. In the second case,
// start 1 and count 3 ask for columns 1, 2 and 3, but the source has only columns 0 to 2. In the
// third case the selection has one axis and its source two, so it is refused although its three
// values would fit in a row.
INSTANTIATE_TEST_SUITE_P(Items, XDMF3DataComputedItems,
  ::testing::Values(
    ComputedItemCase{ "Function",
      "<DataItem ItemType=\"Function\" Function=\"JOIN($0, $1)\" Dimensions=\"3 2\">"
      "<DataItem Dimensions=\"3\" Format=\"XML\">1 2 3</DataItem>"
      "<DataItem Dimensions=\"3\" Format=\"XML\">4 5 6</DataItem></DataItem>",
      "its values are a Function (\"JOIN($0, $1)\"), which this reader does not evaluate" },
    // The library would read past its source here.
    ComputedItemCase{ "HyperSlabPastItsSource",
      "<DataItem ItemType=\"HyperSlab\" Dimensions=\"1 3\"><DataItem Dimensions=\"3 2\" "
      "Format=\"XML\">1 1 1 1 1 3</DataItem>" +
        TwoModes + "</DataItem>",
      "its HyperSlab (start 1 1, stride 1 1, count 1 3) does not lie inside its source of "
      "extent 2 3" },
    ComputedItemCase{ "HyperSlabOfAnotherRank",
      "<DataItem ItemType=\"HyperSlab\" Dimensions=\"3\"><DataItem Dimensions=\"3\" "
      "Format=\"XML\">0 1 3</DataItem>" +
        TwoModes + "</DataItem>",
      "its HyperSlab (start 0, stride 1, count 3) does not lie inside its source of extent 2 3" }),
  [](const ::testing::TestParamInfo<ComputedItemCase>& info)
  { return std::string(info.param.Name); });
