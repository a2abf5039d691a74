/*
 * Finds the value and norm ranges of float and double arrays and puts them under the information
 * keys where vtkDataArray looks for its own. The ranges come from a pass over the tuples in runs,
 * from the two factors of a product array, or ready-made from the caller. All three ways end in
 * StoreInInformation, which widens the values to double and takes the roots of norms that are kept
 * as squares until then. The array must hold its final values before a call, since a later
 * Modified() outdates what was stored.
 */
#include "storedranges.h"

#include "arrayranges.h"

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkTypeTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/// Stores per-component ranges (min, max pairs) under one of vtkAbstractArray's keys.
void StoreComponentRanges(
  vtkInformation* info, vtkInformationInformationVectorKey* key, const double* ranges, int count)
{
  vtkInformationVector* components = vtkInformationVector::New();
  components->SetNumberOfInformationObjects(count);
  for (int c = 0; c < count; ++c)
  {
    // Component c owns entries 2c and 2c + 1 of ranges, so component 1 is stored from ranges[2]
    // and ranges[3].
    components->GetInformationObject(c)->Set(vtkDataArray::COMPONENT_RANGE(), ranges + 2 * c, 2);
  }
  info->Set(key, components);
  // info holds it now: dropping this reference needs no garbage-collection check, which would
  // walk the references of the array's information on every pass.
  components->FastDelete();
}

/// The ranges as vtkDataArray reports them: doubles, norms as square roots.
template <typename Value>
void StoreInInformation(vtkDataArray* array, const korva::TupleRanges<Value>& ranges)
{
  vtkInformation* info = array->GetInformation();
  const std::vector<double> all(ranges.All.begin(), ranges.All.end());
  const std::vector<double> finite(ranges.Finite.begin(), ranges.Finite.end());
  const int components = array->GetNumberOfComponents();
  StoreComponentRanges(info, vtkAbstractArray::PER_COMPONENT(), all.data(), components);
  StoreComponentRanges(info, vtkAbstractArray::PER_FINITE_COMPONENT(), finite.data(), components);
  if (components < 2)
  {
    return; // the norm range of one component is its range
  }
  // The square root keeps order, so the roots of the extreme squares are the extreme norms: two
  // roots per range replace one per tuple.
  const auto root = [](const double* squares, double* range)
  {
    range[0] = std::sqrt(squares[0]);
    range[1] = std::sqrt(squares[1]);
  };
  double norm[2];
  root(ranges.Norm, norm);
  info->Set(vtkDataArray::L2_NORM_RANGE(), norm, 2);
  root(ranges.FiniteNorm, norm);
  info->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), norm, 2);
}

/// The ranges of all tuples: runs of tuples on the threads, merged in order.
template <typename Array>
korva::TupleRanges<typename Array::ValueType> RangesOf(
  Array* array, const korva::ParallelFor& forEach)
{
  using Value = typename Array::ValueType;
  constexpr vtkIdType run = vtkIdType(1) << 16;
  const vtkIdType tuples = array->GetNumberOfTuples();
  const auto k = static_cast<std::size_t>(array->GetNumberOfComponents());
  // Rounds up so that a remainder gets a run of its own: 65537 tuples give (65537 + 65535) / 65536
  // = 2 runs, the second with one tuple.
  const auto runs = static_cast<std::size_t>((tuples + run - 1) / run);
  // One slot per run: threads working on different runs write to different slots and need no lock.
  korva::RunRanges<Value> ranges(runs, k);
  const Value* values = array->GetPointer(0);
  forEach(static_cast<vtkIdType>(runs),
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType r = begin; r < end; ++r)
      {
        const vtkIdType first = r * run;
        ranges.Add(static_cast<std::size_t>(r), values + static_cast<std::size_t>(first) * k,
          static_cast<std::size_t>(std::min(run, tuples - first)));
      }
    });
  // forEach must not return before its runs are done, as the slots are read here.
  return ranges.Merged();
}
}

namespace korva
{
void StoreRanges(vtkDataArray* array, const ParallelFor& forEach)
{
  // The ranges of an empty array are left to VTK, which finds them at no cost.
  if (!array || array->GetNumberOfTuples() == 0)
  {
    return;
  }
  if (auto* single = vtkFloatArray::FastDownCast(array))
  {
    StoreInInformation(array, RangesOf(single, forEach));
  }
  else if (auto* dual = vtkDoubleArray::FastDownCast(array))
  {
    StoreInInformation(array, RangesOf(dual, forEach));
  }
}

void StoreRanges(vtkDataArray* array, const TupleRanges<float>& ranges)
{
  StoreInInformation(array, ranges);
}

void StoreRanges(vtkDataArray* array, const TupleRanges<double>& ranges)
{
  StoreInInformation(array, ranges);
}

bool StoreProductRanges(vtkDataArray* product, const double* outer, std::size_t outerCount,
  std::size_t outerComponents, const double* inner, std::size_t innerCount,
  std::size_t innerComponents)
{
  const std::size_t q = outerComponents;
  const std::size_t p = innerComponents;
  const auto finite = [](const double* values, std::size_t count)
  { return std::all_of(values, values + count, [](double v) { return std::isfinite(v); }); };
  // With finite values in both factors, the full and the finite component ranges coincide, which
  // is why a single non-finite value ends the shortcut.
  if (!vtkDoubleArray::FastDownCast(product) || outerCount == 0 || innerCount == 0 ||
    static_cast<std::size_t>(product->GetNumberOfComponents()) != q + p ||
    !finite(outer, outerCount * q) || !finite(inner, innerCount * p))
  {
    return false;
  }
  const auto none = [](std::size_t components)
  {
    return TupleRanges<double>(
      components, vtkTypeTraits<double>::Min(), vtkTypeTraits<double>::Max());
  };
  TupleRanges<double> outerRanges = none(q);
  outerRanges.Add(outer, outerCount);
  TupleRanges<double> innerRanges = none(p);
  innerRanges.Add(inner, innerCount);

  constexpr double infinity = std::numeric_limits<double>::infinity();
  double partial[2] = { infinity, -infinity };
  for (std::size_t i = 0; i < outerCount; ++i)
  {
    double squares = 0;
    for (std::size_t c = 0; c < q; ++c)
    {
      squares += outer[i * q + c] * outer[i * q + c];
    }
    partial[0] = std::min(partial[0], squares);
    partial[1] = std::max(partial[1], squares);
  }
  double norm[2] = { infinity, -infinity };
  // Continues the sums from the outer extremes in component order. With one-component factors,
  // outer values 1 and 3 give partial = {1, 9}; an inner value 2 makes low 5 and high 13, the
  // squared norms of (1, 2) and (3, 2).
  for (std::size_t r = 0; r < innerCount; ++r)
  {
    double low = partial[0];
    double high = partial[1];
    for (std::size_t c = 0; c < p; ++c)
    {
      low += inner[r * p + c] * inner[r * p + c];
      high += inner[r * p + c] * inner[r * p + c];
    }
    norm[0] = std::min(norm[0], low);
    norm[1] = std::max(norm[1], high);
  }
  if (!std::isfinite(norm[1]))
  {
    return false; // the finite norm range leaves out the tuples whose squares overflow
  }
  TupleRanges<double> ranges = none(q + p);
  // The outer components go first, to match the order of the values in a product tuple.
  ranges.All = outerRanges.All;
  ranges.All.insert(ranges.All.end(), innerRanges.All.begin(), innerRanges.All.end());
  ranges.Finite = outerRanges.Finite;
  ranges.Finite.insert(ranges.Finite.end(), innerRanges.Finite.begin(), innerRanges.Finite.end());
  std::copy(norm, norm + 2, ranges.Norm);
  std::copy(norm, norm + 2, ranges.FiniteNorm);
  StoreInInformation(product, ranges);
  return true;
}

template <typename Value>
TupleRanges<Value> RunRanges<Value>::Merged() const
{
  // Starting from None means that zero runs yield the untouched starting ranges.
  TupleRanges<Value> all = this->None;
  for (const auto& run : this->Runs)
  {
    all.Merge(run);
  }
  return all;
}

// Merged() is defined in this source file, so the two value types that other sources may use have
// to be instantiated here.
template class RunRanges<float>;
template class RunRanges<double>;
}
