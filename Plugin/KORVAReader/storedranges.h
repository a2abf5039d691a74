/**
 * The value ranges of a float or double array, computed in one pass split
 * into runs of tuples (forEach may run them on several threads) and stored in
 * the array's information where vtkDataArray caches its own: GetRange and
 * GetFiniteRange, and so ParaView's data information after each update, use
 * them until the array is next modified. They equal VTK's own values, bit for
 * bit.
 */

#ifndef storedranges_h
#define storedranges_h

#include "vtkType.h"

#include <functional>

class vtkDataArray;

namespace korva
{
/// Runs body over [0, count) in ranges.
using ParallelFor =
  std::function<void(vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body)>;

/// Caches the ranges of array, written since its last Modified(); other array types and empty
/// arrays are left to VTK.
void StoreRanges(vtkDataArray* array, const ParallelFor& forEach);
}

#endif
