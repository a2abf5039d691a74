// Sizes of a reconstructed output, counted from the space grids before anything is allocated,
// so that an output too large for the machine is refused instead of exhausting its memory.
#ifndef outputsize_h
#define outputsize_h

#include "vtkType.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class vtkDataArray;

namespace korva
{
/// a * b; false when it does not fit in 64 bits (product is then meaningless).
bool MultiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& product);
/// a + b; false when it does not fit in 64 bits (sum is then meaningless).
bool AddChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& sum);

/// One space grid of the product: its points, cells and point ids of all its cells.
struct FactorSize
{
  std::uint64_t Points = 0;
  std::uint64_t Cells = 0;
  std::uint64_t CellIds = 0;
};

/// One reconstructed array: on points or cells, its components and bytes per value.
struct ArraySize
{
  bool OnPoints = true;
  std::uint64_t Components = 1;
  std::uint64_t ValueBytes = 8;
};

/// What the output needs. Cells and cell ids are upper bounds for product meshes (a factor
/// combination without a product rule gives no cell).
struct OutputSize
{
  bool Overflow = false;
  std::vector<std::uint64_t> FactorPoints;
  std::uint64_t Points = 1;
  std::uint64_t Cells = 1;
  std::uint64_t CellIds = 1;
  std::uint64_t ArrayValues = 0;
  std::uint64_t Bytes = 0;
};

/// Counts the output over the space factors. With productMesh the points and cells of the
/// product mesh are built too; otherwise the mesh is implicit or shared with a factor grid.
OutputSize ComputeOutputSize(
  const std::vector<FactorSize>& factors, bool productMesh, const std::vector<ArraySize>& arrays);

/// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t PhysicalMemoryBytes();

/// Sizes a double, float, id or 32-bit integer array (components already set) to tuples with
/// memory taken here, so that running out of it throws std::bad_alloc: VTK's own allocation
/// ends the process instead in builds with assertions. Other array types are sized by VTK.
void AllocateTuples(vtkDataArray* array, vtkIdType tuples);

/// Asks the kernel for the pages of [buffer, buffer + bytes) of a new buffer in one call: taking
/// them one fault at a time as the buffer is first written costs about twice as much. Does
/// nothing where the kernel does not offer it.
void MapInAdvance(void* buffer, std::size_t bytes);

/// Asks the kernel to back [buffer, buffer + bytes) with huge pages where it can (before the
/// pages are first written): a 2 MiB page is one fault and one TLB entry where 4 KiB pages are
/// 512 of each. numpy does the same for its arrays of 4 MiB and more.
void AdviseHugePages(void* buffer, std::size_t bytes);

/// Empty when the output fits in limitBytes (0: no limit known); otherwise one sentence that
/// names the sizes and what to do.
std::string OutputSizeProblem(const OutputSize& size, std::uint64_t limitBytes);
}

#endif
