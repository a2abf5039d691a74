#include "arrayranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GNUC__)
#define KORVA_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KORVA_ALWAYS_INLINE inline
#endif
#if defined(__x86_64__) && defined(__linux__) && (defined(__clang__) || defined(__GNUC__))
#define KORVA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVA_VECTOR_CLONES
#endif

namespace
{
/// Widens [range[0], range[1]] to value; NaN never compares and so never enters.
template <typename Value>
void Widen(Value* range, Value value)
{
  if (value < range[0])
  {
    range[0] = value;
  }
  if (value > range[1])
  {
    range[1] = value;
  }
}

/// Widens range to hold the range other (an empty one, min above max, changes nothing).
template <typename Value>
void WidenBy(Value* range, const Value* other)
{
  if (other[0] < range[0])
  {
    range[0] = other[0];
  }
  if (other[1] > range[1])
  {
    range[1] = other[1];
  }
}
}

namespace korva
{
template <typename Value>
TupleRanges<Value>::TupleRanges(std::size_t components, Value lowest, Value highest)
  : Norm{ NormHighest, NormLowest }
  , FiniteNorm{ NormHighest, NormLowest }
  , Components(components)
{
  for (std::size_t c = 0; c < components; ++c)
  {
    this->All.insert(this->All.end(), { highest, lowest });
  }
  this->Finite = this->All;
}

/// The end of a range as a pass in order keeps it, from one found in any order: equal values
/// differ in their bits only as 0 and -0; the start, seen first, then stays, and otherwise the
/// first zero of the values is the one kept.
template <typename Value, typename Before>
Value InOrder(Value start, Value found, const Value* values, std::size_t count, Before before)
{
  if (!before(found, start))
  {
    return start;
  }
  if (found == 0)
  {
    return *std::find(values, values + count, Value(0));
  }
  return found;
}

/// Min and max of the values but NaN (which never compares, so never enters), in any order;
/// with onlyFinite, of the finite ones. No value leaves low at infinity and high at -infinity.
/// The values go through 64 bytes at a time, each byte lane kept apart: the lanes' compares do
/// not wait for one another, where one running min and max would wait on every compare.
template <typename Value>
KORVA_ALWAYS_INLINE void LaneExtremes(
  const Value* values, std::size_t count, bool onlyFinite, Value& low, Value& high)
{
  constexpr Value infinity = std::numeric_limits<Value>::infinity();
  constexpr std::size_t lanes = 64 / sizeof(Value);
  Value l[lanes];
  Value h[lanes];
  std::fill(l, l + lanes, infinity);
  std::fill(h, h + lanes, -infinity);
  const auto widen = [onlyFinite](Value v, Value& lowest, Value& highest)
  {
    const bool passes = !onlyFinite || std::fabs(v) < infinity;
    const Value forLow = passes ? v : infinity;
    const Value forHigh = passes ? v : -infinity;
    lowest = forLow < lowest ? forLow : lowest;
    highest = forHigh > highest ? forHigh : highest;
  };
  std::size_t t = 0;
  for (; t + lanes <= count; t += lanes)
  {
#pragma omp simd
    for (std::size_t j = 0; j < lanes; ++j)
    {
      widen(values[t + j], l[j], h[j]);
    }
  }
  for (; t < count; ++t)
  {
    widen(values[t], l[0], h[0]);
  }
  for (std::size_t j = 1; j < lanes; ++j)
  {
    l[0] = l[j] < l[0] ? l[j] : l[0];
    h[0] = h[j] > h[0] ? h[j] : h[0];
  }
  low = l[0];
  high = h[0];
}

///@{
/// LaneExtremes compiled for the vector instructions of the machine it runs on: 256-bit vectors
/// where the processor has them, the 128-bit ones every x86-64 processor has otherwise.
KORVA_VECTOR_CLONES void ExtremesOf(
  const float* values, std::size_t count, bool onlyFinite, float& low, float& high)
{
  LaneExtremes(values, count, onlyFinite, low, high);
}
KORVA_VECTOR_CLONES void ExtremesOf(
  const double* values, std::size_t count, bool onlyFinite, double& low, double& high)
{
  LaneExtremes(values, count, onlyFinite, low, high);
}
///@}

/// Tuples into the ranges of each component and of the squared norms, in order. K > 0 fixes the
/// component count at compile time: the ranges then stay in registers instead of memory that the
/// values might share.
template <std::size_t K, typename Value>
void AddTuples(const Value* tuples, std::size_t count, std::size_t k, std::vector<Value>& allRanges,
  std::vector<Value>& finiteRanges, double* norm, double* finiteNorm)
{
  const std::size_t n = K > 0 ? K : k;
  Value localAll[2 * (K > 0 ? K : 1)];
  Value localFinite[2 * (K > 0 ? K : 1)];
  Value* all = allRanges.data();
  Value* finite = finiteRanges.data();
  double normRange[2] = { norm[0], norm[1] };
  double finiteNormRange[2] = { finiteNorm[0], finiteNorm[1] };
  if (K > 0)
  {
    all = std::copy(allRanges.begin(), allRanges.end(), localAll) - 2 * n;
    finite = std::copy(finiteRanges.begin(), finiteRanges.end(), localFinite) - 2 * n;
  }
  for (std::size_t t = 0; t < count; ++t)
  {
    const Value* tuple = tuples + t * n;
    double squares = 0;
    for (std::size_t c = 0; c < n; ++c)
    {
      const Value value = tuple[c];
      Widen(&all[2 * c], value);
      if (!std::isinf(value))
      {
        Widen(&finite[2 * c], value);
      }
      squares += static_cast<double>(value) * static_cast<double>(value);
    }
    Widen(normRange, squares);
    if (!std::isinf(squares))
    {
      Widen(finiteNormRange, squares);
    }
  }
  if (K > 0)
  {
    std::copy(all, all + 2 * n, allRanges.begin());
    std::copy(finite, finite + 2 * n, finiteRanges.begin());
  }
  std::copy(normRange, normRange + 2, norm);
  std::copy(finiteNormRange, finiteNormRange + 2, finiteNorm);
}

template <typename Value>
void TupleRanges<Value>::AddScalars(const Value* values, std::size_t count)
{
  constexpr Value infinity = std::numeric_limits<Value>::infinity();
  const auto below = [](Value a, Value b) { return a < b; };
  const auto above = [](Value a, Value b) { return a > b; };
  Value low;
  Value high;
  ExtremesOf(values, count, false, low, high);
  this->All[0] = InOrder(this->All[0], low, values, count, below);
  this->All[1] = InOrder(this->All[1], high, values, count, above);
  // Without infinities the finite values are all values but NaN: one pass serves both ranges.
  if (low == -infinity || high == infinity)
  {
    ExtremesOf(values, count, true, low, high);
  }
  this->Finite[0] = InOrder(this->Finite[0], low, values, count, below);
  this->Finite[1] = InOrder(this->Finite[1], high, values, count, above);
}

template <typename Value>
void TupleRanges<Value>::Add(const Value* tuples, std::size_t count)
{
  const std::size_t k = this->Components;
  auto& all = this->All;
  auto& finite = this->Finite;
  switch (k)
  {
    case 1:
      this->AddScalars(tuples, count);
      break;
    case 2:
      AddTuples<2>(tuples, count, k, all, finite, this->Norm, this->FiniteNorm);
      break;
    case 3:
      AddTuples<3>(tuples, count, k, all, finite, this->Norm, this->FiniteNorm);
      break;
    case 9:
      AddTuples<9>(tuples, count, k, all, finite, this->Norm, this->FiniteNorm);
      break;
    default:
      AddTuples<0>(tuples, count, k, all, finite, this->Norm, this->FiniteNorm);
  }
}

template <typename Value>
void TupleRanges<Value>::Merge(const TupleRanges& later)
{
  for (std::size_t j = 0; j < this->All.size(); j += 2)
  {
    WidenBy(&this->All[j], &later.All[j]);
    WidenBy(&this->Finite[j], &later.Finite[j]);
  }
  WidenBy(this->Norm, later.Norm);
  WidenBy(this->FiniteNorm, later.FiniteNorm);
}

template struct TupleRanges<float>;
template struct TupleRanges<double>;
}
