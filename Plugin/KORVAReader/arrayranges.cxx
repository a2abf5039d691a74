#include "arrayranges.h"

#include <cmath>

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

template <typename Value>
void TupleRanges<Value>::Add(const Value* tuples, std::size_t count)
{
  const std::size_t k = this->Components;
  for (std::size_t t = 0; t < count; ++t)
  {
    const Value* tuple = tuples + t * k;
    double squares = 0;
    for (std::size_t c = 0; c < k; ++c)
    {
      const Value value = tuple[c];
      Widen(&this->All[2 * c], value);
      if (!std::isinf(value))
      {
        Widen(&this->Finite[2 * c], value);
      }
      squares += static_cast<double>(value) * static_cast<double>(value);
    }
    Widen(this->Norm, squares);
    if (!std::isinf(squares))
    {
      Widen(this->FiniteNorm, squares);
    }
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
