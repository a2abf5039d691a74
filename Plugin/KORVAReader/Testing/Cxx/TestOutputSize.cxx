// Outputs too large for the machine: counted before anything is allocated and refused with
// one error, the last good output kept and the document usable afterwards.
#include "KORVATestData.h"
#include "KORVATestObjects.h"
#include "outputsize.h"

#include "vtkDataSet.h"
#include "vtkExecutive.h"
#include "vtkPointData.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

std::size_t Occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
  {
    ++count;
  }
  return count;
}

/// A line grid of n points: n - 1 cells of two points.
korva::FactorSize Line(std::uint64_t n)
{
  return { n, n - 1, 2 * (n - 1) };
}
}

TEST(OutputSize, CheckedArithmeticRefusesWhatDoesNotFitIn64Bits)
{
  std::uint64_t value = 7;
  EXPECT_TRUE(korva::MultiplyChecked(1ull << 32, (1ull << 32) - 1, value));
  EXPECT_EQ(value, (1ull << 32) * ((1ull << 32) - 1));
  EXPECT_FALSE(korva::MultiplyChecked(1ull << 32, 1ull << 32, value));
  EXPECT_TRUE(korva::AddChecked(NoLimit - 1, 1, value));
  EXPECT_EQ(value, NoLimit);
  EXPECT_FALSE(korva::AddChecked(NoLimit, 1, value));
}

struct SizeCase
{
  const char* Name;
  std::vector<korva::FactorSize> Factors;
  bool ProductMesh;
  std::vector<korva::ArraySize> Arrays;
  std::uint64_t Points;
  std::uint64_t Cells;
  std::uint64_t Bytes;
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c)
{
  return os << c.Name;
}

class OutputSizeCount : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(OutputSizeCount, CountsPointsCellsAndBytes)
{
  const SizeCase& c = GetParam();
  const korva::OutputSize size = korva::ComputeOutputSize(c.Factors, c.ProductMesh, c.Arrays);
  ASSERT_FALSE(size.Overflow);
  EXPECT_EQ(size.Points, c.Points);
  EXPECT_EQ(size.Cells, c.Cells);
  EXPECT_EQ(size.Bytes, c.Bytes);
  EXPECT_EQ(korva::OutputSizeProblem(size, c.Bytes), "") << "exactly the memory needed fits";
  EXPECT_EQ(korva::OutputSizeProblem(size, 0), "") << "no known limit refuses nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSizeCount,
  ::testing::Values(
    // No space grid: one point and one vertex, a double value per point field.
    SizeCase{ "NoSpace", {}, false, { { true, 1, 8 } }, 1, 1, 8 },
    // One unstructured grid: its mesh is shared, only the fields are new.
    SizeCase{ "SharedMesh", { Line(10) }, false, { { true, 3, 8 }, { false, 1, 4 } }, 10, 9,
      10 * 3 * 8 + 9 * 4 },
    // 3 x 4 line grids: 12 points of 24 bytes, at most 6 quads of 17 bytes and 4 ids each.
    SizeCase{ "ProductMesh", { Line(3), Line(4) }, true, { { true, 1, 8 } }, 12, 6,
      12 * 24 + 6 * 17 + 24 * 8 + 12 * 8 },
    // Uniform output: an implicit mesh, float fields on the product of the factor cells.
    SizeCase{ "ImplicitMesh", { Line(5), Line(6), Line(7) }, false, { { false, 2, 4 } }, 5 * 6 * 7,
      4 * 5 * 6, 4 * 5 * 6 * 2 * 4 }),
  [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.Name); });

TEST(OutputSize, TooLargeForTheMemoryNamesTheSizes)
{
  const korva::OutputSize size =
    korva::ComputeOutputSize({ Line(100001), Line(100001) }, true, { { true, 1, 8 } });
  ASSERT_FALSE(size.Overflow);
  EXPECT_EQ(size.Points, 10000200001ull);
  const std::string problem = korva::OutputSizeProblem(size, 24 * GiB);
  EXPECT_NE(problem.find("10000200001 points (100001 x 100001)"), std::string::npos) << problem;
  EXPECT_NE(problem.find("10000000000 cells with 40000000000 point ids"), std::string::npos)
    << problem;
  EXPECT_NE(problem.find("24.0 GiB of physical memory"), std::string::npos) << problem;
  EXPECT_EQ(korva::OutputSizeProblem(size, NoLimit), "");
}

TEST(OutputSize, TooLargeToCountIsRefusedWhateverTheMemory)
{
  const korva::FactorSize huge{ 1ull << 22, 1ull << 22, 1ull << 23 };
  const korva::OutputSize size =
    korva::ComputeOutputSize({ huge, huge, huge }, false, { { true, 1, 8 } });
  EXPECT_TRUE(size.Overflow);
  const std::string problem = korva::OutputSizeProblem(size, NoLimit);
  EXPECT_NE(problem.find("too large to be counted"), std::string::npos) << problem;
  EXPECT_NE(problem.find("4194304 x 4194304 x 4194304"), std::string::npos) << problem;
}

TEST(OutputSize, PhysicalMemoryIsKnown)
{
  // The machines this runs on have between a few and a few thousand GiB.
  EXPECT_GT(korva::PhysicalMemoryBytes(), GiB / 2);
  EXPECT_LT(korva::PhysicalMemoryBytes(), 1ull << 52);
}

class DocumentTooLarge : public ::testing::TestWithParam<const char*>
{
};

// Two space KORVA dims of 100001 points each ask for 10^10 points (or values): the data pass
// fails with one error before allocating, the last good output stays, and a smaller request
// works again.
TEST_P(DocumentTooLarge, RefusesTheProductAndRecovers)
{
  auto document = vtkSmartPointer<korvatest::Document>::New();
  document->SetFileName(korvatest::DataPath(GetParam()).c_str());
  // A line alone and the product of two lines give one output type as stored.
  document->SetOutputTypeChoice(vtkKORVAGeneralSettings::AS_STORED);
  ASSERT_TRUE(document->PrepareDocument());
  const auto points = [&]
  {
    auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
    return output ? output->GetNumberOfPoints() : -1;
  };
  document->SetSpaceDims({ 0 });
  ASSERT_TRUE(document->GetExecutive()->Update());
  ASSERT_EQ(points(), 100001);

  std::string errors;
  {
    korvatest::DiagnosticsCapture diagnostics;
    document->SetSpaceDims({ 0, 1 });
    EXPECT_FALSE(document->GetExecutive()->Update());
    errors = diagnostics.Text();
  }
  EXPECT_EQ(Occurrences(errors, "too large for this machine"), 1u) << errors;
  EXPECT_NE(errors.find("10000200001 points (100001 x 100001)"), std::string::npos) << errors;
  EXPECT_EQ(points(), 100001) << "the last good output stays";

  document->SetSpaceDims({ 1 });
  ASSERT_TRUE(document->GetExecutive()->Update());
  auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetNumberOfPoints(), 100001);
  EXPECT_NE(output->GetPointData()->GetArray("U"), nullptr);
}

// Unstructured lines build a product mesh; regular lines only the field arrays.
INSTANTIATE_TEST_SUITE_P(Files, DocumentTooLarge,
  ::testing::Values("huge_lines.korva", "huge_regular.korva"),
  [](const ::testing::TestParamInfo<const char*>& info)
  {
    std::string name = info.param;
    return name.substr(0, name.find('.'));
  });
