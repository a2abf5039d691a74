/*
 * Gives the tests their files, their expected values and their shared checks. Fixture paths start
 * from an environment variable, and a JSON sidecar beside a fixture describes its content. The
 * checks report through GoogleTest macros, so a failed ASSERT leaves just the helper and the
 * calling test goes on. DiagnosticsCapture replaces VTK's global output window for as long as it
 * lives.
 */
#include "KORVATestData.h"

#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkInformation.h"
#include "vtkOutputWindow.h"
#include "vtkPointData.h"
#include "vtkSmartPointer.h"
#include "vtksys/SystemTools.hxx"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvatest
{
std::string DataPath(const std::string& name)
{
  const char* folder = std::getenv("KORVA_TEST_DATA");
  // EXPECT and not ASSERT, since ASSERT can only return from void functions. The failure is
  // recorded and the current folder is used instead.
  EXPECT_NE(folder, nullptr) << "KORVA_TEST_DATA is not set";
  return std::string(folder ? folder : ".") + "/" + name;
}

Json::Value Metadata(const std::string& name)
{
  std::ifstream stream(DataPath(name) + ".json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors)) << name << ": " << errors;
  return root;
}

std::vector<Json::Value> GridsInReaderOrder(const Json::Value& metadata)
{
  std::vector<Json::Value> grids;
  // An order of [2, 0, 1] yields grids 2, 0 and 1, so a position in the result is a KORVA dim
  // number.
  for (const Json::Value& index : metadata["xdmf3_order"])
  {
    grids.push_back(metadata["grids"][index.asInt()]);
  }
  return grids;
}

std::string ScratchPath(const std::string& name)
{
  const std::string folder = DataPath("scratch");
  vtksys::SystemTools::MakeDirectory(folder);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = test ? std::string(test->test_suite_name()) + "_" + test->name() : "t";
  // Parameterised tests have slashes in their names, as in CombinesTheSpaceDataSetsInOrder/0,
  // which would be read as subfolders that were not created.
  for (char& c : prefix)
  {
    if (c == '/')
    {
      c = '_';
    }
  }
  return folder + "/" + prefix + "_" + name;
}

void ExpectSamePointValues(vtkDataObject* got, vtkDataObject* expected, const char* name)
{
  auto* gotData = vtkDataSet::SafeDownCast(got);
  auto* expectedData = vtkDataSet::SafeDownCast(expected);
  ASSERT_NE(gotData, nullptr);
  ASSERT_NE(expectedData, nullptr);
  vtkDataArray* values = gotData->GetPointData()->GetArray(name);
  vtkDataArray* reference = expectedData->GetPointData()->GetArray(name);
  ASSERT_NE(values, nullptr) << name;
  ASSERT_NE(reference, nullptr) << name;
  ASSERT_EQ(values->GetNumberOfTuples(), reference->GetNumberOfTuples()) << name;
  // The comparison is exact, without a tolerance, and expects one component per tuple, as
  // GetTuple1 does.
  for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
  {
    ASSERT_EQ(values->GetTuple1(i), reference->GetTuple1(i)) << name << " point " << i;
  }
}

void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream stream(path, std::ios::binary);
  stream << text;
}

std::string ReadText(const std::string& path)
{
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

DiagnosticsCapture::DiagnosticsCapture()
{
  vtkOutputWindow::SetInstance(this->Window);
}

DiagnosticsCapture::~DiagnosticsCapture()
{
  // With null set, VTK makes its default window again when it next needs one.
  vtkOutputWindow::SetInstance(nullptr);
}

std::string DiagnosticsCapture::Text()
{
  return this->Window->GetOutput();
}

namespace
{
/// Every range ParaView's data information asks for: of each component from -1 (the norm) on,
/// over all values and over the finite ones.
std::vector<double> ReportedRanges(vtkDataArray* array)
{
  // Each pass adds two pairs: an array with 3 components takes 4 passes and gives 16 values.
  std::vector<double> ranges;
  for (int c = -1; c < array->GetNumberOfComponents(); ++c)
  {
    double range[2];
    array->GetRange(range, c);
    ranges.insert(ranges.end(), range, range + 2);
    array->GetFiniteRange(range, c);
    ranges.insert(ranges.end(), range, range + 2);
  }
  return ranges;
}
}

void ExpectRangesAsVTKComputesThem(vtkDataArray* array)
{
  ASSERT_NE(array, nullptr);
  SCOPED_TRACE(std::string("array ") + (array->GetName() ? array->GetName() : ""));
  if (array->GetNumberOfTuples() > 0)
  {
    // The keys are checked before a range is asked for, because GetRange would compute and store a
    // missing range itself and hide its absence.
    vtkInformation* info = array->GetInformation();
    EXPECT_TRUE(info->Has(vtkAbstractArray::PER_COMPONENT()));
    EXPECT_TRUE(info->Has(vtkAbstractArray::PER_FINITE_COMPONENT()));
    EXPECT_EQ(info->Has(vtkDataArray::L2_NORM_RANGE()), array->GetNumberOfComponents() > 1);
    EXPECT_EQ(info->Has(vtkDataArray::L2_NORM_FINITE_RANGE()), array->GetNumberOfComponents() > 1);
  }
  vtkSmartPointer<vtkDataArray> fresh;
  // NewInstance already hands over one reference; TakeReference adopts it without adding another,
  // which would leak the copy.
  fresh.TakeReference(array->NewInstance());
  fresh->DeepCopy(array);
  fresh->Modified();
  vtkInformation* freshInfo = fresh->GetInformation();
  // DeepCopy also copies the array's information, cached ranges included. Without these removals
  // the copy could report the same cached values and the comparison would prove nothing.
  for (auto* key : { vtkAbstractArray::PER_COMPONENT(), vtkAbstractArray::PER_FINITE_COMPONENT() })
  {
    freshInfo->Remove(key);
  }
  freshInfo->Remove(vtkDataArray::L2_NORM_RANGE());
  freshInfo->Remove(vtkDataArray::L2_NORM_FINITE_RANGE());
  const std::vector<double> cached = ReportedRanges(array);
  const std::vector<double> computed = ReportedRanges(fresh);
  ASSERT_EQ(cached.size(), computed.size());
  for (std::size_t i = 0; i < cached.size(); ++i)
  {
    // Bits, so that NaN equals NaN and 0 differs from -0.
    EXPECT_EQ(std::memcmp(&cached[i], &computed[i], sizeof(double)), 0)
      << "range value " << i << ": cached " << cached[i] << ", computed " << computed[i];
  }
}
}
