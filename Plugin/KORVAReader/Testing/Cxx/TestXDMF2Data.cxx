// The Xdmf2 back end on generated files (KORVA dims found by their PGD names, records,
// arrays of the first grid, status rules, strided reads) and the document's fallback to it.
#include "KORVATestData.h"
#include "KORVATestObjects.h"
#include "XDMF2Data.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkPointData.h"
#include "vtkStructuredGrid.h"
#include "vtkUnstructuredGrid.h"
#include "vtksys/SystemTools.hxx"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using korvatest::DataPath;
using korvatest::Metadata;

namespace
{
// Parses the file, activates its first domain (nullptr) and sizes the grid lists, in the order the
// back end needs. The checks are EXPECT because ASSERT needs a function returning void; a failed
// step is recorded and the object is still returned.
std::unique_ptr<XDMF2Data> Open(const std::string& path)
{
  auto data = std::make_unique<XDMF2Data>();
  EXPECT_TRUE(data->OpenFile(path.c_str())) << path;
  EXPECT_TRUE(data->SetActiveDomain(nullptr)) << path;
  EXPECT_TRUE(data->PrepareGrids());
  return data;
}

/// The sidecar's grid named PGD<k+1>, which is KORVA dim k for this back end.
Json::Value GridNamed(const Json::Value& metadata, int k)
{
  // Searches by name because a grid's place in the sidecar need not follow its number; k = 0 looks
  // for "PGD1".
  for (const Json::Value& grid : metadata["grids"])
  {
    if (grid["name"].asString() == "PGD" + std::to_string(k + 1))
    {
      return grid;
    }
  }
  // A null value reads back as an empty name, so a missing grid shows up as a name mismatch in the
  // caller.
  return Json::Value();
}

// An older-version file: the quadratic triangle is "Tri_6" to Xdmf2 but unknown to Xdmf3.
std::string OldVersionFile()
{
  const std::string path = korvatest::ScratchPath("old.korva");
  // The triangle's corners are nodes 0 to 2 and its mid-edge nodes 3 to 5: node 3 at (1, 0) lies
  // between (0, 0) and (2, 0). U_0 is the node number plus one, so node 5 holds 6. The second grid
  // is a line of two segments through x = 0, 5 and 10. The fallback test relies on these values
  // and on the "Dims" of 2 and 1.
  korvatest::WriteText(path, R"(<?xml version="1.0" ?>
<Xdmf Version="2.0"><Domain>
<Grid Name="PGD1" GridType="Uniform">
  <Topology TopologyType="Tri_6" NumberOfElements="1">
    <DataItem Dimensions="1 6" NumberType="Int" Format="XML">0 1 2 3 4 5</DataItem>
  </Topology>
  <Geometry GeometryType="XYZ">
    <DataItem Dimensions="6 3" NumberType="Float" Format="XML">
      0 0 0  2 0 0  0 1 0  1 0 0  1 0.5 0  0 0.5 0</DataItem>
  </Geometry>
  <Information Name="Dims" Value="2"/>
  <Information Name="Dim0" Value="x"/><Information Name="Unit0" Value="m"/>
  <Information Name="Dim1" Value="y"/><Information Name="Unit1" Value="m"/>
  <Attribute Name="U_0" Center="Node">
    <DataItem Dimensions="6" NumberType="Float" Format="XML">1 2 3 4 5 6</DataItem>
  </Attribute>
</Grid>
<Grid Name="PGD2" GridType="Uniform">
  <Topology TopologyType="Polyline" NumberOfElements="2" NodesPerElement="2">
    <DataItem Dimensions="2 2" NumberType="Int" Format="XML">0 1 1 2</DataItem>
  </Topology>
  <Geometry GeometryType="XYZ">
    <DataItem Dimensions="3 3" NumberType="Float" Format="XML">0 0 0  5 0 0  10 0 0</DataItem>
  </Geometry>
  <Information Name="Dims" Value="1"/>
  <Information Name="Dim0" Value="t"/><Information Name="Unit0" Value="s"/>
  <Attribute Name="U_0" Center="Node">
    <DataItem Dimensions="3" NumberType="Float" Format="XML">1 1 1</DataItem>
  </Attribute>
</Grid>
</Domain></Xdmf>
)");
  return path;
}
}

// The parameter is a generated file's name, used both to open the file and to load its metadata.
class XDMF2DataRecords : public ::testing::TestWithParam<const char*>
{
};

// KORVA dim k is grid PGD<k+1>, wherever it stands, with the file's names, units and bounds.
TEST_P(XDMF2DataRecords, FollowThePGDNumbers)
{
  const std::string name = GetParam();
  const Json::Value metadata = Metadata(name);
  auto data = Open(DataPath(name));
  // A wrong count stops the test here, because k serves below as the grid index and, through
  // GridNamed, as the number in the grid's name.
  ASSERT_EQ(data->GetNumberOfGrids(), static_cast<int>(metadata["grids"].size()));
  for (int k = 0; k < data->GetNumberOfGrids(); ++k)
  {
    SCOPED_TRACE("KORVA dim " + std::to_string(k));
    const Json::Value expected = GridNamed(metadata, k);
    // Besides returning the record, this call caches the grid's handle in the back end, which the
    // ReadGridData call below reuses.
    const GridInfo record = data->GetGridInfo(k);
    EXPECT_EQ(record.Name, expected["name"].asString());
    // VTK's Xdmf2 module makes image data of regular grids.
    const int type = expected["vtk_type"].asInt();
    EXPECT_EQ(record.DataType, type == VTK_UNIFORM_GRID ? VTK_IMAGE_DATA : type);
    // ASSERT, because the loops below index the record's vectors up to this count.
    ASSERT_EQ(record.NumberOfDims, expected["dims"].asInt());
    for (int j = 0; j < record.NumberOfDims; ++j)
    {
      EXPECT_EQ(record.DimNames[j], expected["names"][j].asString());
      EXPECT_EQ(record.DimUnits[j], expected["units"][j].asString());
      EXPECT_NEAR(record.Min[j], expected["min"][j].asDouble(), 1e-12);
      EXPECT_NEAR(record.Max[j], expected["max"][j].asDouble(), 1e-12);
    }
    // Origin, spacing and last index are compared just for grids whose metadata records them.
    if (expected.isMember("origin"))
    {
      for (int j = 0; j < record.NumberOfDims; ++j)
      {
        EXPECT_DOUBLE_EQ(record.Origin[j], expected["origin"][j].asDouble());
        EXPECT_DOUBLE_EQ(record.Spacing[j], expected["spacing"][j].asDouble());
        EXPECT_EQ(record.LastIndex[j], expected["last_index"][j].asInt());
      }
    }
    // The vectors are temporaries that live until the end of the full expression, so their data()
    // pointers hold for the whole call. With stride 1 and upper bounds of -1 the full point and
    // cell counts are expected.
    vtkDataSet* mesh = data->ReadGridData(
      k, std::vector<int>{ 1, 1, 1 }.data(), std::vector<int>{ 0, -1, 0, -1, 0, -1 }.data());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumberOfPoints(), expected["points"].asInt());
    EXPECT_EQ(mesh->GetNumberOfCells(), expected["cells"].asInt());
  }
}

// The generated test name drops the extension, since a dot is not allowed in a parameterised
// test's name: "heat_xml.korva" becomes "heat_xml".
INSTANTIATE_TEST_SUITE_P(Fixtures, XDMF2DataRecords,
  ::testing::Values("heat_xml.korva", "heat_h5.korva", "pgd_reversed.korva", "hex3d.korva",
    "curvi.korva", "curvi_h5.korva", "uniform_space.korva", "older_regular_xml.korva",
    "older_rectilinear_hdf5.korva", "older_curvilinear_xml.korva"),
  [](const ::testing::TestParamInfo<const char*>& info)
  {
    std::string id = info.param;
    return id.substr(0, id.find('.'));
  });

// One read to check: Kind and Heavy form the file name "older_<Kind>_<Heavy>.korva", and Stride is
// applied to all three axes alike.
struct StructuredCase
{
  const char* Kind;
  const char* Heavy;
  int Stride;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StructuredCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const StructuredCase& c, std::ostream* os)
{
  *os << c.Kind << " " << c.Heavy << " stride " << c.Stride;
}

class XDMF2StructuredGrids : public ::testing::TestWithParam<StructuredCase>
{
};

/// Index of the point (or cell) at integer position p of a grid with the given counts.
vtkIdType Flat(const int p[3], const int counts[3])
{
  // The first axis runs fastest: p = {1, 2, 0} in counts {4, 3, 1} gives (0 * 3 + 2) * 4 + 1 = 9.
  // The cast on the innermost factor makes the whole expression vtkIdType, so large grids do not
  // overflow int.
  return (static_cast<vtkIdType>(p[2]) * counts[1] + p[1]) * counts[0] + p[0];
}

// Older-format structured grids, inline and in HDF5, read whole and strided: every point and
// every point and cell value is the stored one at the sampled index. VTK's own Xdmf2 reader
// corrupts the heap on the inline ones.
TEST_P(XDMF2StructuredGrids, MatchTheStoredDataAtTheSampledIndices)
{
  const StructuredCase c = GetParam();
  const std::string name = std::string("older_") + c.Kind + "_" + c.Heavy + ".korva";
  const Json::Value grid = Metadata(name)["grids"][0];
  // A reference into the local copy above; grid must outlive it.
  const Json::Value& exact = grid["exact"];
  int whole[3];
  int wholeCells[3];
  int counts[3];
  int cellCounts[3];
  int stride[3];
  int extents[6];
  for (int a = 0; a < 3; ++a)
  {
    whole[a] = grid["shape"][a].asInt();
    // A flat axis still has one layer of cells: 5 x 4 x 1 points make 4 x 3 x 1 cells, not zero.
    wholeCells[a] = std::max(whole[a] - 1, 1);
    // Counts the sampled indices 0, Stride, 2 * Stride and so on: 5 points at stride 2 give 0, 2,
    // 4, hence 3; 4 points give 0 and 2, hence 2.
    counts[a] = (whole[a] - 1) / c.Stride + 1;
    cellCounts[a] = std::max(counts[a] - 1, 1);
    stride[a] = c.Stride;
    // The document's update extent, in input point indices.
    extents[2 * a] = 0;
    // The upper bound is the last sampled index, not the last stored one: 4 points at stride 2 end
    // at 2, not 3.
    extents[2 * a + 1] = (counts[a] - 1) * c.Stride;
  }
  auto data = Open(DataPath(name));
  vtkDataSet* mesh = data->ReadGridData(0, stride, extents);
  ASSERT_NE(mesh, nullptr);
  const std::string kind = c.Kind;
  // Both "curvilinear" and "curvilinear3d" fall through to the last choice.
  const char* wanted = kind == "regular" ? "vtkImageData"
    : kind == "rectilinear"              ? "vtkRectilinearGrid"
                                         : "vtkStructuredGrid";
  // Compares the exact class. A down-cast to vtkImageData would also accept the derived
  // vtkUniformGrid.
  EXPECT_STREQ(mesh->GetClassName(), wanted);
  // ASSERT, because the loops below read points up to these counts. The cast widens the product
  // before it can overflow.
  ASSERT_EQ(mesh->GetNumberOfPoints(), static_cast<vtkIdType>(counts[0]) * counts[1] * counts[2]);
  ASSERT_EQ(mesh->GetNumberOfCells(),
    static_cast<vtkIdType>(cellCounts[0]) * cellCounts[1] * cellCounts[2]);

  int p[3];
  for (p[2] = 0; p[2] < counts[2]; ++p[2])
  {
    for (p[1] = 0; p[1] < counts[1]; ++p[1])
    {
      for (p[0] = 0; p[0] < counts[0]; ++p[0])
      {
        // Maps a sampled position back to the file's numbering. With 5 x 4 x 1 stored points,
        // stride 2 and p = {1, 1, 0}, source is {2, 2, 0}, so in = 12 while out = 4 in the 3 x 2 x
        // 1 result.
        const int source[3] = { p[0] * c.Stride, p[1] * c.Stride, p[2] * c.Stride };
        const vtkIdType in = Flat(source, whole);
        const vtkIdType out = Flat(p, counts);
        double x[3];
        mesh->GetPoint(out, x);
        for (int a = 0; a < 3; ++a)
        {
          // The stored points are interleaved x, y, z, hence 3 * in + a. The cast to int picks one
          // overload of the JSON index operator; a vtkIdType would be ambiguous.
          EXPECT_NEAR(x[a], exact["points"][static_cast<int>(3 * in + a)].asDouble(), 1e-12)
            << "point " << out << " axis " << a;
        }
        for (const char* array : { "U_0", "U_1" })
        {
          vtkDataArray* values = mesh->GetPointData()->GetArray(array);
          ASSERT_NE(values, nullptr) << array;
          EXPECT_DOUBLE_EQ(
            values->GetTuple1(out), exact["arrays"][array][static_cast<int>(in)].asDouble())
            << array << " at point " << out;
        }
      }
    }
  }
  vtkDataArray* cellValues = mesh->GetCellData()->GetArray("F_0");
  ASSERT_NE(cellValues, nullptr);
  // A strided cell is expected to carry the stored value of the cell at its lowest corner, not an
  // average. With 4 stored cells along an axis and stride 2, the two result cells take the values
  // of cells 0 and 2.
  for (p[2] = 0; p[2] < cellCounts[2]; ++p[2])
  {
    for (p[1] = 0; p[1] < cellCounts[1]; ++p[1])
    {
      for (p[0] = 0; p[0] < cellCounts[0]; ++p[0])
      {
        const int source[3] = { p[0] * c.Stride, p[1] * c.Stride, p[2] * c.Stride };
        EXPECT_DOUBLE_EQ(cellValues->GetTuple1(Flat(p, cellCounts)),
          exact["arrays"]["F_0"][static_cast<int>(Flat(source, wholeCells))].asDouble())
          << "cell " << Flat(p, cellCounts);
      }
    }
  }
}

// The pairs cover inline and HDF5 data for the four kinds, with strides 1 and 2 spread over them.
// Test names read like "regular_hdf5_stride2".
INSTANTIATE_TEST_SUITE_P(Older, XDMF2StructuredGrids,
  ::testing::Values(StructuredCase{ "regular", "xml", 1 }, StructuredCase{ "regular", "hdf5", 2 },
    StructuredCase{ "rectilinear", "xml", 2 }, StructuredCase{ "rectilinear", "hdf5", 1 },
    StructuredCase{ "curvilinear", "xml", 1 }, StructuredCase{ "curvilinear", "xml", 2 },
    StructuredCase{ "curvilinear", "hdf5", 1 }, StructuredCase{ "curvilinear", "hdf5", 2 },
    StructuredCase{ "curvilinear3d", "xml", 2 }, StructuredCase{ "curvilinear3d", "hdf5", 1 }),
  [](const ::testing::TestParamInfo<StructuredCase>& info)
  {
    return std::string(info.param.Kind) + "_" + info.param.Heavy + "_stride" +
      std::to_string(info.param.Stride);
  });

// A structured grid whose topology asks for more points than its geometry holds is refused.
TEST(XDMF2Data, StructuredGridLargerThanItsGeometryIsRefused)
{
  // The capture must exist before the read, whose error text is checked at the end.
  korvatest::DiagnosticsCapture diagnostics;
  const std::string path = korvatest::ScratchPath("short.korva");
  // The topology asks for 3 x 3 = 9 points while the geometry holds 4. The geometry's 12 values do
  // match its own declared "4 3", so the file opens and the mismatch surfaces when the grid is
  // read.
  korvatest::WriteText(path, R"(<?xml version="1.0" ?>
<Xdmf Version="2.0"><Domain><Grid Name="PGD1">
  <Topology TopologyType="2DSMesh" Dimensions="3 3"/>
  <Geometry GeometryType="XYZ">
    <DataItem Dimensions="4 3" NumberType="Float">0 0 0  1 0 0  0 1 0  1 1 0</DataItem>
  </Geometry>
  <Attribute Name="U_0" Center="Node"><DataItem Dimensions="4">1 2 3 4</DataItem></Attribute>
</Grid></Domain></Xdmf>
)");
  auto data = Open(path);
  int stride[3] = { 1, 1, 1 };
  int extents[6] = { 0, -1, 0, -1, 0, -1 };
  EXPECT_EQ(data->ReadGridData(0, stride, extents), nullptr);
  // The two-dimensional mesh is reported with a third size of 1.
  EXPECT_NE(diagnostics.Text().find("3 x 3 x 1 points but its geometry 4"), std::string::npos)
    << diagnostics.Text();
}

TEST(XDMF2Data, ArraysComeFromTheFirstKORVADimWithTheirCentres)
{
  auto data = Open(DataPath("underscore.korva"));
  // This call is needed for more than the name: it fills the handle of grid 0, and without that
  // GetNumberOfArrays returns 0.
  ASSERT_EQ(data->GetGridInfo(0).Name, "PGD1");
  std::map<std::string, int> centres;
  for (int i = 0; i < data->GetNumberOfArrays(); ++i)
  {
    const ArrayInfo info = data->GetArrayInfo(i);
    centres[info.Name] = info.Center;
  }
  const Json::Value metadata = Metadata("underscore.korva");
  for (const std::string& field : metadata["point_fields"].getMemberNames())
  {
    // A field with n modes is stored as n arrays, field_0 to field_(n-1).
    for (int m = 0; m < metadata["point_fields"][field].asInt(); ++m)
    {
      // operator[] inserts 0 for a name that was not listed. Centre codes are 100 plus the Xdmf2
      // code, so a missing array fails the comparison.
      EXPECT_EQ(centres[field + "_" + std::to_string(m)], FileDataAbstract::PointCenter);
    }
  }
  EXPECT_EQ(centres["T_0"], FileDataAbstract::CellCenter);
  EXPECT_EQ(centres["plain"], FileDataAbstract::PointCenter);
}

// Without "Dims" the default names start with "dim " and the KORVA dim's number.
TEST(XDMF2Data, DefaultCoordinateNames)
{
  // The back end starts from three axes and cuts the list at the first one of zero extent, here Z,
  // which leaves X and Y.
  auto data = Open(DataPath("nodims.korva"));
  const GridInfo plate = data->GetGridInfo(0);
  ASSERT_EQ(plate.NumberOfDims, 2);
  EXPECT_EQ(plate.DimNames[0], "dim 0 X");
  EXPECT_EQ(plate.DimNames[1], "dim 0 Y");
  // PGD2 is a line along Y: flat along X, so it has no coordinate.
  EXPECT_EQ(data->GetGridInfo(1).NumberOfDims, 0);
}

// Point statuses only change known names; cell statuses add unknown ones.
TEST(XDMF2Data, StatusOperations)
{
  auto data = Open(DataPath("heat_xml.korva"));
  const int points = data->GetNumberOfPointArrays();
  const int cells = data->GetNumberOfCellArrays();
  ASSERT_EQ(points, 5);
  ASSERT_EQ(cells, 3);
  EXPECT_STREQ(data->GetPointArrayName(0), "T_0");
  EXPECT_EQ(data->GetPointArrayName(points), nullptr);

  data->SetPointArrayStatus("T_1", 0);
  EXPECT_FALSE(data->GetPointArrayStatus("T_1"));
  data->SetPointArrayStatus("absent", 0);
  EXPECT_TRUE(data->GetPointArrayStatus("absent"));
  EXPECT_EQ(data->GetNumberOfPointArrays(), points);

  // The cell list follows the point list's rule: a name the file lacks is not added to it.
  data->SetCellArrayStatus("flux_1", 0);
  EXPECT_FALSE(data->GetCellArrayStatus("flux_1"));
  data->SetCellArrayStatus("absent", 0);
  EXPECT_TRUE(data->GetCellArrayStatus("absent"));
  EXPECT_EQ(data->GetNumberOfCellArrays(), cells);

  // A switched-off array is not read.
  vtkDataSet* plate = data->ReadGridData(
    0, std::vector<int>{ 1, 1, 1 }.data(), std::vector<int>{ 0, -1, 0, -1, 0, -1 }.data());
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->GetPointData()->GetArray("T_1"), nullptr);
  EXPECT_NE(plate->GetPointData()->GetArray("T_0"), nullptr);
}

TEST(XDMF2Data, StrideSubsamplesAStructuredGrid)
{
  // Inline (XML) arrays of structured grids crash VTK's Xdmf2 heavy-data reader when strided:
  // the strided case uses HDF5 heavy data.
  auto data = Open(DataPath("curvi_h5.korva"));
  int whole[3] = { 1, 1, 1 };
  int strided[3] = { 2, 2, 1 };
  // The expected sizes come from the metadata, so the check does not depend on the reader's own
  // full mesh.
  const Json::Value shape = Metadata("curvi_h5.korva")["grids"][0]["shape"];
  const int nx = shape[0].asInt();
  const int ny = shape[1].asInt();
  // The document passes the update extent (in input indices) with the stride.
  int extents[6] = { 0, nx - 1, 0, ny - 1, 0, 0 };
  // The smart pointer is required: the back end keeps one mesh per grid, and the strided read
  // below replaces it. A raw pointer to the full mesh would then dangle.
  vtkSmartPointer<vtkStructuredGrid> full =
    vtkStructuredGrid::SafeDownCast(data->ReadGridData(0, whole, extents));
  ASSERT_NE(full, nullptr);
  auto* sub = vtkStructuredGrid::SafeDownCast(data->ReadGridData(0, strided, extents));
  ASSERT_NE(sub, nullptr);
  int dims[3];
  sub->GetDimensions(dims);
  EXPECT_EQ(dims[0], (nx - 1) / 2 + 1);
  EXPECT_EQ(dims[1], (ny - 1) / 2 + 1);
  // Point (i, j) of the strided grid is point (2i, 2j) of the whole one.
  for (int j = 0; j < dims[1]; ++j)
  {
    for (int i = 0; i < dims[0]; ++i)
    {
      double a[3];
      double b[3];
      sub->GetPoint(j * dims[0] + i, a);
      // With nx = 5 the strided row has 3 points, so point (1, 1) is index 4 there and index 2 * 1
      // * 5 + 2 = 12 in the full mesh.
      full->GetPoint(2 * j * nx + 2 * i, b);
      for (int c = 0; c < 3; ++c)
      {
        EXPECT_DOUBLE_EQ(a[c], b[c]);
      }
    }
  }
}

// The document numbers KORVA dims by the grid count: grids that are not PGD1..PGDn are refused
// with a clear error instead of leaving KORVA dims that cannot be found.
TEST(XDMF2Data, GridsNotNamedPGD1ToPGDnAreRefused)
{
  korvatest::DiagnosticsCapture diagnostics;
  // Built by hand because the Open helper expects SetActiveDomain to succeed. OpenFile does pass:
  // the names are checked when the domain is chosen.
  XDMF2Data data;
  ASSERT_TRUE(data.OpenFile(DataPath("mixed.korva").c_str()));
  EXPECT_FALSE(data.SetActiveDomain(nullptr));
  EXPECT_NE(diagnostics.Text().find("must be named PGD1 to PGD4"), std::string::npos)
    << diagnostics.Text();
  // Nothing was prepared: every lookup stays in range.
  EXPECT_EQ(data.GetGridInfo(3).NumberOfDims, 0);
  // Index 3 would suit a file of four grids, but without PrepareGrids the handle list is empty, so
  // the index is rejected.
  EXPECT_EQ(data.ReadGridData(3, std::vector<int>{ 1, 1, 1 }.data(),
              std::vector<int>{ 0, -1, 0, -1, 0, -1 }.data()),
    nullptr);
  EXPECT_EQ(data.GetNumberOfArrays(), 0);
}

TEST(XDMF2Data, ForceUpdateParsesAgain)
{
  auto data = Open(DataPath("pgd_reversed.korva"));
  EXPECT_TRUE(data->GridsPrepared());
  // PrepareGrids returns true when it did the work, and false here because the active domain is
  // already prepared.
  EXPECT_FALSE(data->PrepareGrids());
  data->ForceUpdate();
  EXPECT_FALSE(data->FileParsed);
  EXPECT_TRUE(data->HeavyDataModified);
  // ForceUpdate just drops the flags and cached state. The whole sequence of open, domain and
  // prepare must run again before grids can be read.
  ASSERT_TRUE(data->OpenFile(DataPath("pgd_reversed.korva").c_str()));
  ASSERT_TRUE(data->SetActiveDomain(nullptr));
  EXPECT_FALSE(data->GridsPrepared());
  EXPECT_TRUE(data->PrepareGrids());
  EXPECT_TRUE(data->GridsPrepared());
  // PGD1 is found by name, whatever its place in the file.
  EXPECT_EQ(data->GetGridInfo(0).Name, "PGD1");
  EXPECT_EQ(data->GetOutputDataType(), VTK_MULTIBLOCK_DATA_SET);
}

// A file the Xdmf3 parser rejects gives one warning with the parser's reason, then reads
// normally; no tool that does not exist is named.
TEST(XDMF2Fallback, OlderFilesAreReadThroughXdmf2)
{
  korvatest::DiagnosticsCapture diagnostics;
  auto document = vtkSmartPointer<korvatest::Document>::New();
  document->SetFileName(OldVersionFile().c_str());
  ASSERT_TRUE(document->PrepareDocument());
  const std::string text = diagnostics.Text();
  EXPECT_EQ(text.find("updatekorva"), std::string::npos) << text;
  EXPECT_NE(text.find("is read with the older XDMF library ("), std::string::npos) << text;
  EXPECT_NE(text.find(" Now we tried with the old reader (xdmf2) "), std::string::npos) << text;
  EXPECT_EQ(text.find("Now we tried"), text.rfind("Now we tried")) << text;
  EXPECT_EQ(text.find("sorry I give up"), std::string::npos) << text;
  EXPECT_NE(dynamic_cast<XDMF2Data*>(document->Data()), nullptr);

  ASSERT_EQ(document->GetNumberOfKORVADims(), 2);
  EXPECT_EQ(document->GetNumberOfDimsInEachKORVADim()->GetValue(0), 2);
  EXPECT_EQ(document->GetNumberOfDimsInEachKORVADim()->GetValue(1), 1);
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* plate = vtkUnstructuredGrid::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->GetNumberOfPoints(), 6);
  ASSERT_EQ(plate->GetNumberOfCells(), 1);
  EXPECT_EQ(plate->GetCellType(0), VTK_QUADRATIC_TRIANGLE);
  ASSERT_NE(plate->GetPointData()->GetArray("U_0"), nullptr);
  EXPECT_DOUBLE_EQ(plate->GetPointData()->GetArray("U_0")->GetTuple1(5), 6.0);
}

// The older-format inline 2DSMesh with a point attribute, read through the document with the
// stride a Python script may set: stride components below 1 count as 1.
TEST(XDMF2Fallback, OlderCurvilinearFileReadsWithAZeroStride)
{
  korvatest::DiagnosticsCapture diagnostics;
  auto document = vtkSmartPointer<korvatest::Document>::New();
  document->SetFileName(DataPath("older_curvilinear_xml.korva").c_str());
  document->SetStride(0, 0, 1);
  int stride[3];
  document->GetStride(stride);
  EXPECT_EQ(stride[0], 1);
  EXPECT_EQ(stride[1], 1);
  EXPECT_EQ(stride[2], 1);
  // Components are clamped one by one: (-2, 2, 0) becomes (1, 2, 1).
  document->SetStride(-2, 2, 0);
  document->GetStride(stride);
  EXPECT_EQ(stride[0], 1);
  EXPECT_EQ(stride[1], 2);
  EXPECT_EQ(stride[2], 1);
  // Goes back to the stride with zeros, so the read below runs with the clamped value.
  document->SetStride(0, 0, 1);

  ASSERT_TRUE(document->PrepareDocument());
  EXPECT_NE(dynamic_cast<XDMF2Data*>(document->Data()), nullptr);
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* plate = vtkStructuredGrid::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(plate, nullptr) << diagnostics.Text();
  EXPECT_EQ(plate->GetNumberOfPoints(), 20);
  ASSERT_NE(plate->GetPointData()->GetArray("U_0"), nullptr);
  // With an effective stride of 1 point 7 of the output is also point 7 of the stored array.
  EXPECT_DOUBLE_EQ(plate->GetPointData()->GetArray("U_0")->GetTuple1(7),
    Metadata("older_curvilinear_xml.korva")["grids"][0]["exact"]["arrays"]["U_0"][7].asDouble());
}

// An older file with references reaches the Xdmf2 library as text with the references
// resolved: the copy is read, and the relative HDF5 path still finds the file beside it.
TEST(XDMF2Fallback, OlderFileWithAReferenceReadsTheCopyFromHDF5)
{
  const std::string folder = korvatest::ScratchPath("older_reference");
  vtksys::SystemTools::MakeDirectory(folder);
  vtksys::SystemTools::CopyFileAlways(
    DataPath("older_regular_hdf5.h5"), folder + "/older_regular_hdf5.h5");
  std::string text = korvatest::ReadText(DataPath("older_regular_hdf5.korva"));
  const std::size_t item = text.find("<DataItem", text.find("<Attribute Name=\"U_1\""));
  const std::size_t end = text.find("</DataItem>", item) + 11;
  text.replace(item, end - item,
    "<DataItem Reference=\"XML\">/Xdmf/Domain/Grid[1]/Attribute[@Name='U_0']/DataItem"
    "</DataItem>");
  const std::string path = folder + "/older_reference.korva";
  korvatest::WriteText(path, text);

  korvatest::DiagnosticsCapture diagnostics;
  auto document = vtkSmartPointer<korvatest::Document>::New();
  document->SetFileName(path.c_str());
  ASSERT_TRUE(document->PrepareDocument()) << diagnostics.Text();
  EXPECT_NE(dynamic_cast<XDMF2Data*>(document->Data()), nullptr);
  document->DoReconstructionOff();
  document->SetSpaceDims({ 0 });
  document->Update();
  auto* plate = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(plate, nullptr) << diagnostics.Text();
  vtkDataArray* copied = plate->GetPointData()->GetArray("U_1");
  ASSERT_NE(copied, nullptr) << diagnostics.Text();
  const Json::Value exact = Metadata("older_regular_hdf5.korva")["grids"][0]["exact"]["arrays"];
  ASSERT_EQ(copied->GetNumberOfTuples(), static_cast<vtkIdType>(exact["U_0"].size()));
  for (vtkIdType i = 0; i < copied->GetNumberOfTuples(); ++i)
  {
    EXPECT_DOUBLE_EQ(copied->GetTuple1(i), exact["U_0"][static_cast<int>(i)].asDouble()) << i;
  }
}

TEST(XDMF2Fallback, AFileNeitherLibraryReadsGivesUp)
{
  korvatest::DiagnosticsCapture diagnostics;
  const std::string path = korvatest::ScratchPath("broken.korva");
  // The text stops inside a tag, so it is not well-formed XML for either parser.
  korvatest::WriteText(path, "<Xdmf><Domain><Grid Name=\"PGD1\"");
  auto document = vtkSmartPointer<korvatest::Document>::New();
  document->SetFileName(path.c_str());
  EXPECT_FALSE(document->PrepareDocument());
  // The wording ties the final failure to the second attempt, so the test also shows that the
  // fallback was tried.
  EXPECT_NE(
    diagnostics.Text().find("with the old reader (xdmf2) sorry I give up"), std::string::npos)
    << diagnostics.Text();
}
