/**
 * The separated sum as matrix products.
 *
 * A field on the product of up to three space factors is
 *   U[i, j, l] = sum_k w[k] A[i, k] B[j, k] C[l, k],
 * with w the modes' weights (their fixed and time factors evaluated at the
 * fixed position, or derivative weights), and A, B, C the space factors
 * gathered once as column-major matrices (one column per mode). Tuple
 * (i, j, l) of the output is (i * NB + j) * NC + l: the first factor is the
 * slowest index. Rows of the first factor are the slabs the work is split
 * into: each call handles a range of them and touches only their tuples.
 *
 * One space factor is a matrix-vector product, two a matrix product written
 * straight into the output, three one matrix product per row of the first
 * factor. Output values of one component are stride apart; strided outputs
 * go through a small tile per slab.
 */

#ifndef separablesum_h
#define separablesum_h

#include <cstddef>
#include <map>
#include <tuple>
#include <vector>

namespace korva
{
/// The space factors of one component: column-major Rows[s] x Modes matrices.
template <typename Value>
struct SeparableFactors
{
  int Count = 0;
  std::size_t Rows[3] = { 1, 1, 1 };
  const Value* Matrix[3] = { nullptr, nullptr, nullptr };
  std::size_t Modes = 0;

  /// Slabs of the output: the rows of the first factor (one slab without space factors).
  std::size_t OuterRows() const { return this->Count > 0 ? this->Rows[0] : 1; }
  /// Output tuples per slab.
  std::size_t SlabTuples() const;
  /// Whether every size is within what the BLAS library takes.
  bool FitBlas() const;
  /// The same factors seen from row begin of the first one on: slab s of the view is slab
  /// begin + s, so that a piece of the output can be summed into an array of its own.
  SeparableFactors FromRow(std::size_t begin) const
  {
    SeparableFactors factors = *this;
    if (this->Count > 0)
    {
      factors.Matrix[0] += begin;
    }
    return factors;
  }
  /// The factors of component c, when Matrix points at the first of matrices stored one
  /// component after the other.
  SeparableFactors Component(std::size_t c) const
  {
    SeparableFactors factors = *this;
    for (int s = 0; s < this->Count; ++s)
    {
      factors.Matrix[s] += c * this->Rows[s] * this->Modes;
    }
    return factors;
  }
};

/**
 * out[t * stride] = (accumulate ? out[t * stride] : 0) + sum over modes k in [first, first + count)
 * of w[k] times the product of the factors, for the tuples t of slabs [rowBegin, rowEnd).
 * Without accumulate the old values are never read.
 */
template <typename Value>
void SeparableSum(const SeparableFactors<Value>& factors, const Value* w, std::size_t first,
  std::size_t count, bool accumulate, Value* out, std::size_t stride, std::size_t rowBegin,
  std::size_t rowEnd);

/**
 * Gathers columns [first, last) of one KORVA dim's mode functions into one column-major matrix
 * per component, of rows * columns.size() values each, one after the other: entry (i, k) of
 * component c = columns[k][i * components + c]. A null column stands for the constant 1.
 * Disjoint column ranges can be gathered at the same time.
 */
template <typename Value>
void GatherFactor(const std::vector<const Value*>& columns, std::size_t rows,
  std::size_t components, std::size_t first, std::size_t last, Value* matrix);

/**
 * The Khatri-Rao product of two column-major factors (rows nb and nc, the same modes): the
 * factor of their product grid, row j * nc + l of mode k being B[j, k] * C[l, k].
 */
template <typename Value>
void KhatriRao(const Value* b, std::size_t nb, const Value* c, std::size_t nc, std::size_t modes,
  std::vector<Value>& product);

/// Gathered factor matrices, one per (point or cell field, field number, KORVA dim), with the
/// modes they were gathered for.
class FactorCache
{
public:
  template <typename Value>
  struct Entry
  {
    std::vector<unsigned int> Modes;
    std::vector<Value> Matrix;
  };

  /// The matrix of one KORVA dim (other = -1), or the Khatri-Rao product of two.
  Entry<float>& Get(bool points, unsigned int field, int dim, int other, float*)
  {
    return this->Floats[{ points, field, dim, other }];
  }
  Entry<double>& Get(bool points, unsigned int field, int dim, int other, double*)
  {
    return this->Doubles[{ points, field, dim, other }];
  }

private:
  using Key = std::tuple<bool, unsigned int, int, int>;
  std::map<Key, Entry<float>> Floats;
  std::map<Key, Entry<double>> Doubles;
};
}

#endif
