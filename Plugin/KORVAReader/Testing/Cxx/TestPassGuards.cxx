// Exceptions inside a pass of the plug-in's algorithms fail the pass with an error instead of
// unwinding into the application: the guard itself, and a table of passes of the reader, the
// reconstruction filter, the writers, the surface representation's geometry filter and the
// filters that run out of memory under a lowered address-space limit.
#include "KORVATestData.h"
#include "korvaguard.h"
#include "vtkAddZeros.h"
#include "vtkApplyOnBlocksFilter.h"
#include "vtkFieldDataToPoint.h"
#include "vtkFieldDataToTextConvertor.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkKORVAReader.h"
#include "vtkKORVASurfaceCache.h"
#include "vtkKORVAWriter.h"
#include "vtkKORVAWriter3.h"
#include "vtkReconstruction.h"
#include "vtkTransformFilterWithAxis.h"

#include "XdmfError.hpp"

#include "vtkCellArray.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkObjectFactory.h"
#include "vtkPassInputTypeAlgorithm.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkTransform.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KORVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVA_ADDRESS_SANITIZER 1
#endif
#endif

namespace
{
// What a pass may still map beyond what the process maps when it starts: plenty for the
// pass's small allocations, far below the large one each case asks for (100 MB and more).
constexpr std::uint64_t Headroom = 32ull << 20;
constexpr std::size_t Large = 100u << 20;

/// Lowers the address-space limit of this process, while alive, to what it maps now plus
/// headroom: an allocation beyond fails as when memory runs out.
class AddressSpaceLimit
{
public:
  explicit AddressSpaceLimit(std::uint64_t headroom)
  {
    getrlimit(RLIMIT_AS, &this->Saved);
    rlimit lowered = this->Saved;
    lowered.rlim_cur = MappedBytes() + headroom;
    this->Active = setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &this->Saved); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool Active = false;

private:
  static std::uint64_t MappedBytes()
  {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  }
  rlimit Saved{};
};

/// A pass-through filter that needs a large scratch buffer, as a filter put inside
/// ApplyOnBlocks may.
class ScratchFilter : public vtkPassInputTypeAlgorithm
{
public:
  static ScratchFilter* New();
  vtkTypeMacro(ScratchFilter, vtkPassInputTypeAlgorithm);

protected:
  int RequestData(vtkInformation*, vtkInformationVector** in, vtkInformationVector* out) override
  {
    std::vector<char> scratch(Large, 1);
    vtkDataObject* output = vtkDataObject::GetData(out);
    output->ShallowCopy(vtkDataObject::GetData(in[0]));
    vtkNew<vtkDoubleArray> used;
    used->SetName("ScratchBytes");
    used->InsertNextValue(static_cast<double>(scratch.size() + scratch.back()));
    output->GetFieldData()->AddArray(used);
    return 1;
  }
};
vtkStandardNewMacro(ScratchFilter);

/// Two vertices and a point array of the given name.
vtkSmartPointer<vtkPolyData> TwoPoints(const std::string& arrayName)
{
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> vertices;
  for (vtkIdType i = 0; i < 2; ++i)
  {
    points->InsertNextPoint(static_cast<double>(i), 0.0, 0.0);
    vertices->InsertNextCell(1, &i);
  }
  data->SetPoints(points);
  data->SetVerts(vertices);
  vtkNew<vtkDoubleArray> values;
  values->SetName(arrayName.c_str());
  values->SetNumberOfTuples(2);
  values->Fill(0.0);
  data->GetPointData()->AddArray(values);
  return data;
}

/// Eight points and many hexahedra over them: a small input with a large connectivity.
vtkSmartPointer<vtkUnstructuredGrid> ManyHexahedra(vtkIdType cells)
{
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  for (int k = 0; k < 8; ++k)
  {
    points->InsertNextPoint(k & 1, (k >> 1) & 1, (k >> 2) & 1);
  }
  grid->SetPoints(points);
  vtkNew<vtkCellArray> hexahedra;
  hexahedra->AllocateExact(cells, 8 * cells);
  const vtkIdType ids[8] = { 0, 1, 3, 2, 4, 5, 7, 6 };
  for (vtkIdType c = 0; c < cells; ++c)
  {
    hexahedra->InsertNextCell(8, ids);
  }
  grid->SetCells(VTK_HEXAHEDRON, hexahedra);
  return grid;
}

/// Prepares an algorithm and its input (before the limit) and gives the pass to run.
using PassMaker = std::function<std::function<int()>()>;

std::function<int()> DataPass(vtkSmartPointer<vtkAlgorithm> algorithm)
{
  return [algorithm] { return algorithm->GetExecutive()->Update(); };
}

/// Puts KORVA dim d of a reader or reconstruction filter in or out of the visualization space.
void SetSpace(vtkKORVADocumentBaseStructure* algorithm, int d, int status)
{
  algorithm->SetVisualizationSpaceStatus(algorithm->GetVisualizationSpaceArrayName(d), status);
}

/// The reader on the file of two line grids of 3000 points, both in the space (9e6 points).
vtkSmartPointer<vtkKORVAReader> LargeProductReader()
{
  auto reader = vtkSmartPointer<vtkKORVAReader>::New();
  reader->SetFileName(korvatest::DataPath("large_lines.korva").c_str());
  reader->UpdateInformation();
  SetSpace(reader, 0, 1);
  SetSpace(reader, 1, 1);
  return reader;
}

std::function<int()> ReconstructionPass()
{
  // The raw line grids of the reader, reconstructed by the filter.
  auto reader = LargeProductReader();
  reader->DoReconstructionOff();
  vtkNew<vtkReconstruction> filter;
  filter->SetInputConnection(reader->GetOutputPort());
  // The filter knows its KORVA dims once it has seen its input's data.
  filter->Update();
  SetSpace(filter, 0, 1);
  SetSpace(filter, 1, 1);
  return DataPass(filter.Get());
}

template <typename Writer>
std::function<int()> WritePass(vtkDataObject* input, const char* name)
{
  vtkSmartPointer<Writer> writer = vtkSmartPointer<Writer>::New();
  writer->SetInputDataObject(input);
  writer->SetFileName(korvatest::ScratchPath(name).c_str());
  return [writer] { return writer->Write(); };
}

std::function<int()> AddZerosInformationPass()
{
  vtkNew<vtkAddZeros> filter;
  filter->SetInputDataObject(TwoPoints(std::string(Large, 'T')));
  return [filter = vtkSmartPointer<vtkAddZeros>(filter)]
  { return filter->GetExecutive()->UpdateInformation(); };
}

std::function<int()> AnnotatePass()
{
  auto input = TwoPoints("U");
  vtkNew<vtkDoubleArray> time;
  time->SetName("t");
  time->InsertNextValue(1.0);
  time->GetInformation()->Set(vtkKORVADocumentBaseStructure::UNIT(), std::string(Large, 's'));
  input->GetFieldData()->AddArray(time);
  vtkNew<vtkFieldDataToTextConvertor> filter;
  filter->SetInputDataObject(input);
  return DataPass(filter.Get());
}

std::function<int()> GlobalToPointPass()
{
  auto input = TwoPoints("U");
  vtkNew<vtkFloatArray> positions;
  positions->SetName("P");
  positions->SetNumberOfComponents(3);
  positions->SetNumberOfTuples(Large / sizeof(vtkIdType));
  positions->Fill(0.0);
  input->GetFieldData()->AddArray(positions);
  vtkNew<vtkFieldDataToPoint> filter;
  filter->SetXColumn("P");
  filter->SetYColumn("P");
  filter->SetZColumn("P");
  filter->SetYComponent(1);
  filter->SetZComponent(2);
  filter->SetInputDataObject(input);
  return DataPass(filter.Get());
}

std::function<int()> TransformPass()
{
  vtkNew<vtkTransformFilterWithAxis> filter;
  vtkNew<vtkTransform> transform;
  filter->SetTransform(transform);
  filter->SetTitleNameX(std::string(Large, 'x').c_str());
  filter->SetInputDataObject(TwoPoints("U"));
  return DataPass(filter.Get());
}

std::function<int()> SurfacePass()
{
  // Hexahedra that share no point: every face is on the surface, far more than the headroom.
  const vtkIdType cells = Large / 512;
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(8 * cells);
  vtkNew<vtkCellArray> hexahedra;
  hexahedra->AllocateExact(cells, 8 * cells);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    vtkIdType ids[8];
    for (int k = 0; k < 8; ++k)
    {
      ids[k] = 8 * c + k;
      points->SetPoint(ids[k], 2 * c + (k & 1), (k >> 1) & 1, (k >> 2) & 1);
    }
    std::swap(ids[2], ids[3]);
    std::swap(ids[6], ids[7]);
    hexahedra->InsertNextCell(8, ids);
  }
  grid->SetPoints(points);
  grid->SetCells(VTK_HEXAHEDRON, hexahedra);
  vtkNew<vtkKORVASurfaceCache> filter;
  filter->SetUseOutline(0);
  filter->SetInputDataObject(grid);
  return DataPass(filter.Get());
}

std::function<int()> ApplyOnBlocksPass()
{
  vtkNew<vtkMultiBlockDataSet> blocks;
  blocks->SetNumberOfBlocks(1);
  blocks->SetBlock(0, TwoPoints("U"));
  vtkNew<vtkApplyOnBlocksFilter> filter;
  filter->SetFilter(vtkNew<ScratchFilter>());
  filter->AddIndex(1);
  filter->SetInputDataObject(blocks);
  return DataPass(filter.Get());
}

struct StarvedPass
{
  const char* Name;
  PassMaker Prepare;
  const char* Error;
};

std::ostream& operator<<(std::ostream& os, const StarvedPass& pass)
{
  return os << pass.Name;
}
}

class StarvedPasses : public ::testing::TestWithParam<StarvedPass>
{
};

TEST_P(StarvedPasses, FailWithAnErrorInsteadOfEndingTheProcess)
{
#ifdef KORVA_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  const StarvedPass& pass = GetParam();
  const std::function<int()> run = pass.Prepare();
  korvatest::DiagnosticsCapture diagnostics;
  int result = -1;
  {
    AddressSpaceLimit limit(Headroom);
    ASSERT_TRUE(limit.Active);
    result = run();
  }
  EXPECT_EQ(result, 0);
  EXPECT_NE(diagnostics.Text().find(pass.Error), std::string::npos) << diagnostics.Text();
}

INSTANTIATE_TEST_SUITE_P(Table, StarvedPasses,
  ::testing::Values(StarvedPass{ "Reader", [] { return DataPass(LargeProductReader()); },
                      "The data pass failed: not enough memory." },
    StarvedPass{
      "Reconstruction", &ReconstructionPass, "The data pass failed: not enough memory." },
    StarvedPass{ "Writer",
      [] { return WritePass<vtkKORVAWriter>(ManyHexahedra(Large / 64), "hex.korva"); },
      "The data pass failed: not enough memory." },
    StarvedPass{ "Writer3",
      [] { return WritePass<vtkKORVAWriter3>(ManyHexahedra(Large / 64), "hex3.korva"); },
      "Cannot write" },
    StarvedPass{
      "AddZeros", &AddZerosInformationPass, "The information pass failed: not enough memory." },
    StarvedPass{ "AnnotateFieldData", &AnnotatePass, "The data pass failed: not enough memory." },
    StarvedPass{ "GlobalToPoint", &GlobalToPointPass, "The data pass failed: not enough memory." },
    StarvedPass{ "TransformWithAxis", &TransformPass, "The data pass failed: not enough memory." },
    StarvedPass{ "SurfaceCache", &SurfacePass, "The data pass failed: not enough memory." },
    StarvedPass{ "ApplyOnBlocks", &ApplyOnBlocksPass, "The data pass failed: not enough memory." }),
  [](const ::testing::TestParamInfo<StarvedPass>& info) { return std::string(info.param.Name); });

struct Thrown
{
  const char* Name;
  std::function<void()> Throw;
  const char* Problem;
};

std::ostream& operator<<(std::ostream& os, const Thrown& thrown)
{
  return os << thrown.Name;
}

class GuardedExceptions : public ::testing::TestWithParam<Thrown>
{
};

TEST_P(GuardedExceptions, BecomeAnErrorAndAFailedPass)
{
  vtkNew<vtkAddZeros> algorithm;
  korvatest::DiagnosticsCapture diagnostics;
  bool recovered = false;
  const int result = korva::Guarded(
    algorithm, "data pass",
    [&]
    {
      GetParam().Throw();
      return 1;
    },
    [&] { recovered = true; });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(recovered);
  EXPECT_NE(diagnostics.Text().find(std::string("The data pass failed: ") + GetParam().Problem),
    std::string::npos)
    << diagnostics.Text();
}

INSTANTIATE_TEST_SUITE_P(Kinds, GuardedExceptions,
  ::testing::Values(Thrown{ "BadAlloc", [] { throw std::bad_alloc(); }, "not enough memory." },
    Thrown{ "LengthError", [] { throw std::length_error("vector::reserve"); },
      "a size beyond what can be held (vector::reserve)." },
    Thrown{ "XdmfError", [] { throw XdmfError(XdmfError::FATAL, "Error reading heavy data set"); },
      "Error reading heavy data set." },
    Thrown{ "OtherException", [] { throw std::runtime_error("no such grid"); }, "no such grid." },
    Thrown{ "NotAnException", [] { throw 42; }, "an unknown exception." }),
  [](const ::testing::TestParamInfo<Thrown>& info) { return std::string(info.param.Name); });

TEST(GuardedExceptions, AFailingRecoveryIsReportedToo)
{
  vtkNew<vtkAddZeros> algorithm;
  korvatest::DiagnosticsCapture diagnostics;
  const int result = korva::Guarded(
    algorithm, "write", []() -> int { throw std::bad_alloc(); },
    [] { throw std::runtime_error("cannot clean up"); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(diagnostics.Text().find("The write failed: cannot clean up."), std::string::npos)
    << diagnostics.Text();
}

// After running out of memory the reader keeps its last good output and serves the next
// request that fits.
TEST(StarvedReader, KeepsItsLastGoodOutputAndRecovers)
{
#ifdef KORVA_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  auto reader = LargeProductReader();
  // One line and the product of two give one output type: the kept output fits either pass.
  reader->SetOutputTypeChoice(vtkKORVAGeneralSettings::AS_STORED);
  SetSpace(reader, 1, 0);
  const auto points = [&]
  {
    auto* output = vtkDataSet::SafeDownCast(reader->GetOutputDataObject(0));
    return output ? output->GetNumberOfPoints() : -1;
  };
  ASSERT_TRUE(reader->GetExecutive()->Update());
  ASSERT_EQ(points(), 3000);

  SetSpace(reader, 1, 1);
  {
    korvatest::DiagnosticsCapture diagnostics;
    AddressSpaceLimit limit(Headroom);
    ASSERT_TRUE(limit.Active);
    EXPECT_FALSE(reader->GetExecutive()->Update());
  }
  EXPECT_EQ(points(), 3000) << "the last good output stays";

  SetSpace(reader, 0, 0);
  ASSERT_TRUE(reader->GetExecutive()->Update());
  EXPECT_EQ(points(), 3000);
  auto* output = vtkDataSet::SafeDownCast(reader->GetOutputDataObject(0));
  EXPECT_NE(output->GetPointData()->GetArray("U"), nullptr);
}
