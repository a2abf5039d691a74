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

#include "arrayranges.h"

#include "vtkType.h"
#include "vtkTypeTraits.h"

#include <functional>
#include <vector>

class vtkDataArray;

namespace korva
{
/// Runs body over [0, count) in ranges.
using ParallelFor =
  std::function<void(vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body)>;

/**
 * The ranges of an array found run by run, for consecutive runs of its tuples: runs may be added
 * on different threads at once and in any order; merged in order, they give what one pass over
 * all tuples gives. A run added to no tuple leaves the ranges unchanged.
 */
template <typename Value>
class RunRanges
{
public:
  RunRanges(std::size_t runs, std::size_t components)
    : None(components, vtkTypeTraits<Value>::Min(), vtkTypeTraits<Value>::Max())
    , Runs(runs, this->None)
  {
  }
  /// Adds count tuples to run number run.
  void Add(std::size_t run, const Value* tuples, std::size_t count)
  {
    this->Runs[run].Add(tuples, count);
  }
  TupleRanges<Value> Merged() const;

private:
  /// No tuple yet, as VTK starts its ranges.
  TupleRanges<Value> None;
  std::vector<TupleRanges<Value>> Runs;
};

/// Caches the ranges of array, written since its last Modified(); other array types and empty
/// arrays are left to VTK.
void StoreRanges(vtkDataArray* array, const ParallelFor& forEach);

/**
 * Caches the ranges of a double array of product tuples, found from its factors alone: tuple
 * (i, r) of product is outer tuple i (outerComponents values) followed by inner tuple r, i the
 * slower index. The ranges of a component are those of the factor it comes from; the squared
 * norm of a tuple, summed in component order, only grows with the outer part's partial sum, so
 * that its extremes are found at that sum's extremes, rounding included. False, and nothing
 * cached, when a factor holds a value that is not finite or a norm overflows (the caller then
 * goes through the tuples), or when product is not such an array.
 */
bool StoreProductRanges(vtkDataArray* product, const double* outer, std::size_t outerCount,
  std::size_t outerComponents, const double* inner, std::size_t innerCount,
  std::size_t innerComponents);

///@{
/// Caches ranges found for all tuples of array, of the same value type.
void StoreRanges(vtkDataArray* array, const TupleRanges<float>& ranges);
void StoreRanges(vtkDataArray* array, const TupleRanges<double>& ranges);
///@}
}

#endif
