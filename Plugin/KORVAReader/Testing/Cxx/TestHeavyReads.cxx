// Attributes read straight from HDF5 (and read ahead during the checks) against the XDMF
// library's own reading of the same file: same arrays, same values, same active attributes.
#include "KORVATestData.h"
#include "declaredsizes.h"
#include "hdf5reads.h"
#include "xdmf3attributes.h"
#include "xmlguard.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkFieldData.h"
#include "vtkPointData.h"
#include "vtkUnstructuredGrid.h"
#include "vtkXdmf3ArraySelection.h"
#include "vtkXdmf3DataSet.h"
#include "vtk_hdf5.h"
#include "vtksys/SystemTools.hxx"

// clang-format off
#include "vtk_xdmf3.h"
#include VTKXDMF3_HEADER(XdmfAttribute.hpp)
#include VTKXDMF3_HEADER(XdmfDomain.hpp)
#include VTKXDMF3_HEADER(XdmfReader.hpp)
#include VTKXDMF3_HEADER(XdmfUnstructuredGrid.hpp)
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
/// One attribute of the test grid (a polyline of 3 points, 2 cells) and how it is stored.
struct AttributeCase
{
  // Serves as both the attribute name in the XML and the dataset name under /grid in the HDF5
  // file, so two cases must not share a name.
  const char* Name;
  const char* Center;
  const char* Type;
  const char* Declared; ///< Dimensions, NumberType and Precision as written in the XML
  hid_t Stored;         ///< type of the HDF5 dataset; negative for inline values
  // May differ from the declared dimensions: StoredLonger declares 3 values and stores 4. For an
  // inline item the first entry alone says how many values are written into the XML.
  std::vector<hsize_t> Extent;
  const char* Item;    ///< how the data item is written: "hdf" or "xml"
  bool Direct;         ///< read by the plain HDF5 path, not by the library
  bool ReadAheadStays; ///< read ahead but not taken (another type or extent, or not selected)
};

// The position of a case is significant. It seeds the values in ValuesOf, sets the order of the
// attributes in the XML, and is matched with the attribute index of the parsed grid at the end of
// the test.
const std::vector<AttributeCase>& Cases()
{
  // The H5T_NATIVE_ names are macros that initialise HDF5 and yield ids known at run time, so the
  // table is built on the first call and not during static initialisation.
  static const std::vector<AttributeCase> cases = {
    { "ScalarFloat", "Node", "Scalar", "Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\"",
      H5T_NATIVE_FLOAT, { 3 }, "hdf", true, false },
    { "VectorDouble", "Node", "Vector", "Dimensions=\"3 3\" NumberType=\"Float\" Precision=\"8\"",
      H5T_NATIVE_DOUBLE, { 3, 3 }, "hdf", true, false },
    { "CellInt", "Cell", "Scalar", "Dimensions=\"2\" NumberType=\"Int\" Precision=\"4\"",
      H5T_NATIVE_INT, { 2 }, "hdf", true, false },
    { "CellLong", "Cell", "Scalar", "Dimensions=\"2\" NumberType=\"Int\" Precision=\"8\"",
      H5T_NATIVE_LLONG, { 2 }, "hdf", true, false },
    { "GridValues", "Grid", "Scalar", "Dimensions=\"4\" NumberType=\"Float\" Precision=\"8\"",
      H5T_NATIVE_DOUBLE, { 4 }, "hdf", true, false },
    // Declared single, stored double: HDF5 converts, as for the library.
    { "Converted", "Node", "Scalar", "Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\"",
      H5T_NATIVE_DOUBLE, { 3 }, "hdf", true, true },
    { "Inline", "Node", "Scalar", "Dimensions=\"3\" NumberType=\"Float\" Precision=\"8\"", -1,
      { 3 }, "xml", false, false },
    { "SwitchedOff", "Node", "Scalar", "Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\"",
      H5T_NATIVE_FLOAT, { 3 }, "hdf", false, true },
    // Last: the checks stop at it, since it holds more than it declares.
    { "StoredLonger", "Node", "Scalar", "Dimensions=\"3\" NumberType=\"Float\" Precision=\"4\"",
      H5T_NATIVE_FLOAT, { 4 }, "hdf", false, true },
  };
  return cases;
}

/// Distinct values for each case, so that a mixed-up array shows.
std::vector<double> ValuesOf(std::size_t k, hsize_t count)
{
  // Case 1, value 2 gives 100 + 2 + 0.25 - 7 = 95.25. Steps of a quarter are exact in single
  // precision as well, so converting them loses nothing and the test can compare for equality. The
  // ranges stay apart as long as a case has at most 100 values.
  std::vector<double> values;
  for (hsize_t i = 0; i < count; ++i)
  {
    values.push_back(static_cast<double>(k * 100 + i) + (k % 2 ? 0.25 : 0.0) - 7.0);
  }
  return values;
}

std::string DataItem(const AttributeCase& c, std::size_t k, const std::string& h5)
{
  if (std::string(c.Item) == "xml")
  {
    std::string text;
    for (double v : ValuesOf(k, c.Extent[0]))
    {
      // std::to_string prints six decimals, which is enough here: the inline case has index 6, so
      // its values are 593, 594 and 595.
      text += std::to_string(v) + " ";
    }
    return std::string("<DataItem ") + c.Declared + " Format=\"XML\">" + text + "</DataItem>";
  }
  return std::string("<DataItem ") + c.Declared + " Format=\"HDF\">" + h5 + ":/grid/" + c.Name +
    "</DataItem>";
}

void WriteHDF5(const std::string& path)
{
  // Truncation lets each mode of the test write the same scratch file again.
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t group = H5Gcreate2(file, "grid", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  for (std::size_t k = 0; k < Cases().size(); ++k)
  {
    const AttributeCase& c = Cases()[k];
    // The inline case has no dataset, but it still uses up an index, so the cases after it keep
    // the values that belong to their position.
    if (c.Stored < 0)
    {
      continue;
    }
    hsize_t count = 1;
    for (hsize_t size : c.Extent)
    {
      count *= size;
    }
    const std::vector<double> values = ValuesOf(k, count);
    const hid_t space =
      H5Screate_simple(static_cast<int>(c.Extent.size()), c.Extent.data(), nullptr);
    const hid_t set =
      H5Dcreate2(group, c.Name, c.Stored, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // The values in memory are double for every case, and HDF5 converts them to the stored type.
    // For CellLong (index 3) the first value 293.25 is therefore stored as 293, and both readings
    // start from that integer.
    EXPECT_GE(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    // HDF5 keeps a file open while ids into it are open, so the dataset, dataspace and group are
    // closed before the file is read back.
    H5Dclose(set);
    H5Sclose(space);
  }
  H5Gclose(group);
  H5Fclose(file);
}

/// The test file: its XML beside its HDF5 file, named by a relative path.
std::string WriteFixture()
{
  const std::string xml = korvatest::ScratchPath("heavyreads.xmf");
  const std::string h5 = korvatest::ScratchPath("heavyreads.h5");
  WriteHDF5(h5);
  std::string attributes;
  for (std::size_t k = 0; k < Cases().size(); ++k)
  {
    const AttributeCase& c = Cases()[k];
    attributes += std::string("<Attribute Name=\"") + c.Name + "\" AttributeType=\"" + c.Type +
      "\" Center=\"" + c.Center + "\">" + DataItem(c, k, vtksys::SystemTools::GetFilenameName(h5)) +
      "</Attribute>";
  }
  // Three points and two cells, which is why Node scalars declare 3 values and Cell scalars 2.
  // GridValues has 4, matching neither, and is compared through the field data.
  korvatest::WriteText(xml,
    "<?xml version=\"1.0\" ?>\n<Xdmf Version=\"3.0\"><Domain><Grid Name=\"L\" "
    "GridType=\"Uniform\"><Topology TopologyType=\"Polyline\" NumberOfElements=\"2\" "
    "NodesPerElement=\"2\"><DataItem Dimensions=\"2 2\" NumberType=\"Int\" Format=\"XML\">0 1 "
    "1 2</DataItem></Topology><Geometry GeometryType=\"XYZ\"><DataItem Dimensions=\"3 3\" "
    "NumberType=\"Float\" Precision=\"8\" Format=\"XML\">0 0 0 1 0 0 3 0 0</DataItem>"
    "</Geometry>" +
      attributes + "</Grid></Domain></Xdmf>\n");
  return xml;
}

boost::shared_ptr<XdmfUnstructuredGrid> ParseGrid(const std::string& path)
{
  // Each call parses the file into a new tree, so attributes loaded through one grid do not count
  // as loaded in another. The result is null when the file's root item is not a domain.
  boost::shared_ptr<XdmfReader> reader = XdmfReader::New();
  auto domain = boost::dynamic_pointer_cast<XdmfDomain>(reader->read(path));
  return domain ? domain->getUnstructuredGrid(0) : nullptr;
}

struct Selections
{
  // Both readings get this same selection, so a switched-off array has to be missing from both
  // results.
  Selections() { this->Points.AddArray("SwitchedOff", false); }
  vtkXdmf3ArraySelection Fields;
  vtkXdmf3ArraySelection Cells;
  vtkXdmf3ArraySelection Points;
};

void ExpectSameArrays(vtkFieldData* expected, vtkFieldData* actual, const char* which)
{
  SCOPED_TRACE(which);
  ASSERT_EQ(actual->GetNumberOfArrays(), expected->GetNumberOfArrays());
  // Arrays are matched by position and then checked by name, so a different order of the arrays
  // fails too.
  for (int a = 0; a < expected->GetNumberOfArrays(); ++a)
  {
    vtkDataArray* want = expected->GetArray(a);
    vtkDataArray* got = actual->GetArray(a);
    ASSERT_NE(got, nullptr);
    SCOPED_TRACE(want->GetName());
    EXPECT_STREQ(got->GetName(), want->GetName());
    EXPECT_EQ(got->GetDataType(), want->GetDataType());
    EXPECT_EQ(got->GetNumberOfComponents(), want->GetNumberOfComponents());
    ASSERT_EQ(got->GetNumberOfTuples(), want->GetNumberOfTuples());
    for (vtkIdType i = 0; i < want->GetNumberOfValues(); ++i)
    {
      EXPECT_EQ(got->GetVariantValue(i).ToDouble(), want->GetVariantValue(i).ToDouble()) << i;
    }
  }
}

const char* NameOf(vtkDataArray* array)
{
  return array ? array->GetName() : "(none)";
}

enum class ReadAhead
{
  None,
  DuringTheChecks,
  WithTooSmallABudget
};

class HeavyReads : public ::testing::TestWithParam<ReadAhead>
{
};
}

// The library reads the same file into its own data set; the plain reads must give the same
// arrays, and take exactly the attributes they can (those then stay unread in the library).
TEST_P(HeavyReads, GiveTheLibrarysArrays)
{
  const std::string path = WriteFixture();
  Selections librarySelections;
  auto expected = vtkSmartPointer<vtkUnstructuredGrid>::New();
  // This grid is kept apart from the one read below, because XdmfToVTK loads values into it and
  // would spoil the final check of which attributes stayed unread.
  boost::shared_ptr<XdmfUnstructuredGrid> libraryGrid = ParseGrid(path);
  ASSERT_TRUE(libraryGrid);
  vtkXdmf3DataSet::XdmfToVTK(&librarySelections.Fields, &librarySelections.Cells,
    &librarySelections.Points, libraryGrid.get(), expected);

  korva::HDF5Files files;
  std::size_t readAhead = 0;
  if (GetParam() != ReadAhead::None)
  {
    auto items = korva::NewHeavyDataItems();
    std::vector<std::unique_ptr<korva::XmlNodeCheck>> checks;
    // The check and the test share the item list: it goes into the check first, and is handed to
    // CheckHeavyDataItems after the XML has been run through.
    checks.push_back(
      korva::NewDeclaredSizesCheck(path.c_str(), korva::InlineValues::Numbers, items));
    std::string problem;
    ASSERT_TRUE(korva::RunXmlChecks(path.c_str(), checks, problem)) << problem;
    // The large budget is 1 << 20 = 1048576. With 64 the test expects nothing to be kept, and the
    // arrays must still come out the same.
    files.ReadAhead = std::make_shared<korva::HDF5Prereads>(
      GetParam() == ReadAhead::DuringTheChecks ? std::size_t(1) << 20 : 64);
    // The stored-longer item declares fewer values than it holds: the check says so.
    EXPECT_FALSE(korva::CheckHeavyDataItems(*items, problem, files.ReadAhead.get()));
    EXPECT_NE(problem.find("StoredLonger"), std::string::npos) << problem;
    // Counted before the attributes are read, since reading takes items out of the store and the
    // two counts are compared below.
    readAhead = files.ReadAhead->Count();
  }
  Selections selections;
  auto actual = vtkSmartPointer<vtkUnstructuredGrid>::New();
  boost::shared_ptr<XdmfUnstructuredGrid> grid = ParseGrid(path);
  ASSERT_TRUE(grid);
  vtkXdmf3DataSet::CopyShape(grid.get(), actual);
  std::vector<std::string> leftOut;
  korva::ReadXdmf3Attributes(
    &selections.Fields, &selections.Cells, &selections.Points, grid.get(), actual, files, leftOut);
  EXPECT_TRUE(leftOut.empty());

  ExpectSameArrays(expected->GetPointData(), actual->GetPointData(), "points");
  ExpectSameArrays(expected->GetCellData(), actual->GetCellData(), "cells");
  ExpectSameArrays(expected->GetFieldData(), actual->GetFieldData(), "field");
  EXPECT_STREQ(
    NameOf(actual->GetPointData()->GetScalars()), NameOf(expected->GetPointData()->GetScalars()));
  // The name is written out, so two grids that both lack an active vector array would not pass.
  EXPECT_STREQ(NameOf(actual->GetPointData()->GetVectors()), "VectorDouble");
  EXPECT_STREQ(
    NameOf(actual->GetCellData()->GetScalars()), NameOf(expected->GetCellData()->GetScalars()));

  std::size_t stays = 0;
  for (unsigned int a = 0; a < grid->getNumberAttributes(); ++a)
  {
    const AttributeCase& c = Cases()[a];
    SCOPED_TRACE(c.Name);
    const bool selected = std::string(c.Name) != "SwitchedOff";
    // An attribute is initialised once the library has loaded its values. That holds for Inline
    // and StoredLonger; those read directly bypass the library, and SwitchedOff is not read by
    // either way.
    EXPECT_EQ(grid->getAttribute(a)->isInitialized(), selected && !c.Direct);
    stays += c.ReadAheadStays ? 1 : 0;
  }
  if (GetParam() == ReadAhead::DuringTheChecks)
  {
    // Converted, SwitchedOff and StoredLonger make this 3. The count before reading must have been
    // larger, which shows that some items were really taken from the store.
    EXPECT_EQ(files.ReadAhead->Count(), stays);
    EXPECT_GT(readAhead, stays);
  }
  else if (GetParam() == ReadAhead::WithTooSmallABudget)
  {
    EXPECT_EQ(readAhead, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, HeavyReads,
  ::testing::Values(ReadAhead::None, ReadAhead::DuringTheChecks, ReadAhead::WithTooSmallABudget),
  [](const ::testing::TestParamInfo<ReadAhead>& info)
  {
    // gtest builds the test names from these strings, so they must be distinct and free of blanks
    // and punctuation.
    switch (info.param)
    {
      case ReadAhead::None:
        return "Straight";
      case ReadAhead::DuringTheChecks:
        return "ReadAheadDuringTheChecks";
      default:
        return "ReadAheadBudgetTooSmall";
    }
  });
