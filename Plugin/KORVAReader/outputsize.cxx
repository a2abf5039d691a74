/*
 * Counts the memory a reconstructed output would take, words the refusal when that is too much,
 * and takes or prepares the memory of arrays. The count runs from the factor sizes through their
 * products to a byte total, with each step checked for 64-bit overflow; the first failure ends it
 * and sets the flag that the message tests first. Allocation does not consult the count, so a
 * caller has to ask OutputSizeProblem beforehand.
 */
#include "outputsize.h"

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtksys/SystemInformation.hxx"

#include <cstdint>
#include <cstdlib>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <new>

#include <iomanip>
#include <sstream>

namespace
{
// Bytes the unstructured product mesh takes: three doubles a point; a cell's offset, insert
// location and type byte; one 64-bit id a cell point.
constexpr std::uint64_t BytesPerPoint = 3 * 8;
constexpr std::uint64_t BytesPerCell = 8 + 8 + 1;
constexpr std::uint64_t BytesPerCellId = 8;

/// The product of all values; false on overflow.
bool ProductOf(const std::vector<std::uint64_t>& values, std::uint64_t& product)
{
  // Starting from 1 makes an empty list a product of 1: without space factors the output has one
  // point.
  product = 1;
  for (std::uint64_t value : values)
  {
    if (!korva::MultiplyChecked(product, value, product))
    {
      return false;
    }
  }
  return true;
}

/// total += count * bytes; false on overflow.
bool AddBytes(std::uint64_t& total, std::uint64_t count, std::uint64_t bytes)
{
  std::uint64_t part = 0;
  return korva::MultiplyChecked(count, bytes, part) && korva::AddChecked(total, part, total);
}

/// madvise for the whole pages of [buffer, buffer + bytes); nothing where the kernel has no such
/// call, and nothing either when it does not know the advice (the call then only fails).
void AdviseWholePages(void* buffer, std::size_t bytes, int advice)
{
#ifdef __linux__
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The range is rounded inwards, since madvise needs a page-aligned start and the advice must not
  // reach neighbouring memory. With 4096-byte pages, 10000 bytes from address 5000 shrink to
  // [8192, 12288), one page. A buffer that holds no whole page gives end <= begin and is skipped.
  const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) / page * page;
  if (end > begin)
  {
    madvise(reinterpret_cast<void*>(begin), end - begin, advice);
  }
#else
  (void)buffer;
  (void)bytes;
  (void)advice;
#endif
}

std::string Gibibytes(std::uint64_t bytes)
{
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024 * 1024)
       << " GiB";
  return text.str();
}

/// AllocateTuples for arrays of class ArrayT; false for other arrays.
template <typename ArrayT>
bool AllocateAs(vtkDataArray* array, vtkIdType tuples)
{
  using Value = typename ArrayT::ValueType;
  auto* typed = ArrayT::FastDownCast(array);
  // A null cast only means another array class; AllocateTuples then tries the next one.
  if (!typed)
  {
    return false;
  }
  std::uint64_t values = 0;
  std::uint64_t bytes = 0;
  // The negative test must come before the casts, which would turn -1 into a huge unsigned count.
  // For 1000 tuples of 3 doubles, values is 3000 and bytes 24000.
  if (tuples < 0 ||
    !korva::MultiplyChecked(static_cast<std::uint64_t>(tuples),
      static_cast<std::uint64_t>(typed->GetNumberOfComponents()), values) ||
    !korva::MultiplyChecked(values, sizeof(Value), bytes) || bytes > SIZE_MAX)
  {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be mistaken for a lack of memory, so an empty array
  // asks for one byte.
  void* buffer = std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
  if (!buffer)
  {
    throw std::bad_alloc();
  }
  // The array takes ownership (the 0 is its save flag) and must release the buffer with free, as
  // it came from malloc. The size is given in values, not tuples. Earlier contents are dropped and
  // the new values are uninitialised.
  typed->SetArray(static_cast<Value*>(buffer), static_cast<vtkIdType>(values), 0,
    vtkAbstractArray::VTK_DATA_ARRAY_FREE);
  return true;
}

std::string FactorList(const std::vector<std::uint64_t>& points)
{
  std::string text;
  for (std::size_t f = 0; f < points.size(); ++f)
  {
    text += (f ? " x " : "") + std::to_string(points[f]);
  }
  return text;
}
}

namespace korva
{
bool MultiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& product)
{
  // The builtin returns true on overflow, hence the negation.
  return !__builtin_mul_overflow(a, b, &product);
}

bool AddChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& sum)
{
  return !__builtin_add_overflow(a, b, &sum);
}

OutputSize ComputeOutputSize(
  const std::vector<FactorSize>& factors, bool productMesh, const std::vector<ArraySize>& arrays)
{
  OutputSize size;
  std::vector<std::uint64_t> cells;
  std::vector<std::uint64_t> cellIds;
  for (const FactorSize& factor : factors)
  {
    size.FactorPoints.push_back(factor.Points);
    cells.push_back(factor.Cells);
    cellIds.push_back(factor.CellIds);
  }
  // Multiplying the id totals covers every combination of cells: 10 quads (40 ids) times 5 lines
  // (10 ids) give 50 cells of 8 ids, which is 400.
  bool fits = ProductOf(size.FactorPoints, size.Points) && ProductOf(cells, size.Cells) &&
    ProductOf(cellIds, size.CellIds);
  if (fits && productMesh)
  {
    fits = AddBytes(size.Bytes, size.Points, BytesPerPoint) &&
      AddBytes(size.Bytes, size.Cells, BytesPerCell) &&
      AddBytes(size.Bytes, size.CellIds, BytesPerCellId);
  }
  // Once a step has overflowed, the loop stops and the totals stay incomplete, so they mean
  // something only while Overflow is false.
  for (std::size_t a = 0; fits && a < arrays.size(); ++a)
  {
    std::uint64_t values = 0;
    fits = MultiplyChecked(
             arrays[a].OnPoints ? size.Points : size.Cells, arrays[a].Components, values) &&
      AddChecked(size.ArrayValues, values, size.ArrayValues) &&
      AddBytes(size.Bytes, values, arrays[a].ValueBytes);
  }
  size.Overflow = !fits;
  return size;
}

void AllocateTuples(vtkDataArray* array, vtkIdType tuples)
{
  // The first class that matches does the allocation and ends the chain; a failure inside it
  // throws instead of falling through to SetNumberOfTuples.
  if (!AllocateAs<vtkDoubleArray>(array, tuples) && !AllocateAs<vtkFloatArray>(array, tuples) &&
    !AllocateAs<vtkIdTypeArray>(array, tuples))
  {
    array->SetNumberOfTuples(tuples);
  }
}

void MapInAdvance(void* buffer, std::size_t bytes)
{
  constexpr int populateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14
  AdviseWholePages(buffer, bytes, populateWrite);
}

void AdviseHugePages(void* buffer, std::size_t bytes)
{
  constexpr int hugePage = 14; // MADV_HUGEPAGE
  AdviseWholePages(buffer, bytes, hugePage);
}

std::uint64_t PhysicalMemoryBytes()
{
  // Measured once, on the first call, and kept for the life of the process. The library reports
  // mebibytes, and the cast comes first so that the multiplication is done in 64 bits.
  static const std::uint64_t bytes = []
  {
    vtksys::SystemInformation system;
    system.RunMemoryCheck();
    return static_cast<std::uint64_t>(system.GetTotalPhysicalMemory()) * 1024 * 1024;
  }();
  return bytes;
}

std::string OutputSizeProblem(const OutputSize& size, std::uint64_t limitBytes)
{
  const char* const advice = " Choose fewer or coarser space KORVA dims.";
  // Tested first because the other counts may be incomplete after an overflow. The message names
  // only the factor points, which are filled in before any multiplication.
  if (size.Overflow)
  {
    return "The reconstructed output is too large to be counted: its space grids have " +
      FactorList(size.FactorPoints) + " points." + advice;
  }
  // An output of exactly limitBytes still passes.
  if (limitBytes == 0 || size.Bytes <= limitBytes)
  {
    return std::string();
  }
  std::ostringstream text;
  text << "The reconstructed output is too large for this machine: " << size.Points << " points ("
       << FactorList(size.FactorPoints) << "), " << size.Cells << " cells with " << size.CellIds
       << " point ids and " << size.ArrayValues << " field values need " << Gibibytes(size.Bytes)
       << ", more than its " << Gibibytes(limitBytes) << " of physical memory." << advice;
  return text.str();
}
}
