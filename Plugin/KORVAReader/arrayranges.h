/**
 * Value ranges of interleaved tuples, computed the way VTK's data arrays
 * compute and cache their own: per component over every value but NaN and
 * over the finite values only, and of the tuples' L2 norms (squares summed in
 * double precision; the finite norm range leaves out infinite sums).
 * Comparisons are strict, so that of equal values (0 and -0) the first one
 * seen is kept, and ranges of consecutive runs merged in order give what one
 * pass over all of them gives.
 */

#ifndef arrayranges_h
#define arrayranges_h

#include <cstddef>
#include <vector>

namespace korva
{
template <typename Value>
struct TupleRanges
{
  /// Min and max per component: over all values but NaN, and over the finite ones.
  std::vector<Value> All;
  std::vector<Value> Finite;
  /// Min and max of the squared L2 norms of the tuples: all of them, and the finite ones.
  double Norm[2];
  double FiniteNorm[2];

  /// VTK's starting values of a norm range, which it keeps when no norm passes.
  static constexpr double NormHighest = 1.0e+299;
  static constexpr double NormLowest = -1.0e+299;

  /// No tuple yet: every minimum is highest and every maximum lowest (VTK's starting values
  /// for the type, which a range keeps when no value passes).
  TupleRanges(std::size_t components, Value lowest, Value highest);

  /// Adds count tuples of components values each, stored one after the other.
  void Add(const Value* tuples, std::size_t count);
  /// Adds the ranges of tuples that come after those added so far.
  void Merge(const TupleRanges& later);

private:
  /// Add for one component, where no norm is kept: a min/max reduction in vector instructions,
  /// then the bits of a zero at either end as a pass in order keeps them.
  void AddScalars(const Value* values, std::size_t count);

  std::size_t Components;
};
}

#endif
