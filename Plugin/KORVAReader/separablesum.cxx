/*
 * Computes the separated sum for a range of modes and a range of first-factor rows. SeparableSum
 * picks its path by the number of factors: a plain sum of weights, a matrix-vector product, one
 * matrix product, or one per row of the first factor. For matrix products the weights are folded
 * into a scaled copy of one factor, because such a product has no place for them. GatherFactor and
 * KhatriRao build matrices in the column-major layout it reads.
 */
#include "separablesum.h"

#include "blashelper.h"

#include <algorithm>

namespace korva
{
template <typename Value>
std::size_t SeparableFactors<Value>::SlabTuples() const
{
  std::size_t tuples = 1;
  // Starts at 1 because the first factor's rows are the slabs themselves: Rows of 4, 3 and 2 give
  // 6 tuples per slab, and zero or one factor gives 1.
  for (int s = 1; s < this->Count; ++s)
  {
    tuples *= this->Rows[s];
  }
  return tuples;
}

template <typename Value>
bool SeparableFactors<Value>::FitBlas() const
{
  bool fits = FitsBlas(this->Modes);
  for (int s = 0; s < this->Count; ++s)
  {
    fits = fits && FitsBlas(this->Rows[s]);
  }
  return fits;
}

namespace
{
/// Columns [first, first + count) of a column-major matrix, each scaled: rows [r0, r0 + n).
template <typename Value>
void ScaleRows(const Value* matrix, std::size_t ld, std::size_t r0, std::size_t n,
  const Value* scale, std::size_t first, std::size_t count, std::vector<Value>& scaled)
{
  // The copy is packed with leading dimension n, whatever ld was. scale[0] belongs to column
  // first, so callers pass weights that are already offset.
  scaled.resize(n * count);
  for (std::size_t k = 0; k < count; ++k)
  {
    const Value* column = matrix + (first + k) * ld + r0;
    Value* target = scaled.data() + k * n;
    const Value s = scale[k];
    for (std::size_t r = 0; r < n; ++r)
    {
      target[r] = s * column[r];
    }
  }
}

/// Where one slab's values go: straight into the output when they are contiguous, else into a
/// tile that is then copied (or added) to the strided output.
template <typename Value>
class SlabTarget
{
public:
  SlabTarget(Value* out, std::size_t stride, std::size_t tuples, bool accumulate)
    : Out(out)
    , Stride(stride)
    , Accumulate(accumulate)
  {
    if (stride != 1)
    {
      this->Tile.resize(tuples);
    }
  }
  Value* Data() { return this->Stride == 1 ? this->Out : this->Tile.data(); }
  // Beta 1 makes the product add to the output itself. A tile takes 0 even when accumulating,
  // since Flush does the adding.
  Value Beta() const { return this->Stride == 1 && this->Accumulate ? Value(1) : Value(0); }
  // Must follow the product: with a stride other than 1, nothing reaches the output until then.
  void Flush()
  {
    if (this->Stride == 1)
    {
      return;
    }
    for (std::size_t t = 0; t < this->Tile.size(); ++t)
    {
      Value& value = this->Out[t * this->Stride];
      value = this->Accumulate ? value + this->Tile[t] : this->Tile[t];
    }
  }

private:
  Value* Out;
  std::size_t Stride;
  bool Accumulate;
  std::vector<Value> Tile;
};
}

template <typename Value>
void SeparableSum(const SeparableFactors<Value>& f, const Value* w, std::size_t first,
  std::size_t count, bool accumulate, Value* out, std::size_t stride, std::size_t rowBegin,
  std::size_t rowEnd)
{
  if (rowEnd <= rowBegin)
  {
    return;
  }
  const std::size_t rows = rowEnd - rowBegin;
  const std::size_t inner = f.SlabTuples();
  Value* slab = out + rowBegin * inner * stride;
  // No modes means a sum of zero: the slab is cleared, or left as it is when accumulating.
  if (count == 0)
  {
    for (std::size_t t = 0; !accumulate && t < rows * inner; ++t)
    {
      slab[t * stride] = Value(0);
    }
    return;
  }
  const Value* weights = w + first;
  if (f.Count == 0)
  {
    Value sum = accumulate ? out[0] : Value(0);
    for (std::size_t k = 0; k < count; ++k)
    {
      sum += weights[k];
    }
    out[0] = sum;
    return;
  }
  if (f.Count == 1)
  {
    // The offset selects column first and row rowBegin; the leading dimension stays the full
    // Rows[0] because the block is a window into the larger matrix.
    Gemv(rows, count, f.Matrix[0] + first * f.Rows[0] + rowBegin, f.Rows[0], weights,
      accumulate ? Value(1) : Value(0), slab, stride);
    return;
  }
  std::vector<Value> scaled;
  if (f.Count == 2)
  {
    // U[i, j] = sum_k (A[i, k] w[k]) B[j, k]: the slab's rows of A scaled, one product.
    ScaleRows(f.Matrix[0], f.Rows[0], rowBegin, rows, weights, first, count, scaled);
    SlabTarget<Value> target(slab, stride, rows * inner, accumulate);
    GemmRowsByColumns(rows, f.Rows[1], count, scaled.data(), rows, f.Matrix[1] + first * f.Rows[1],
      f.Rows[1], target.Beta(), target.Data(), f.Rows[1]);
    target.Flush();
    return;
  }
  // Three factors: for each row i of A, U[i, j, l] = sum_k B[j, k] (w[k] A[i, k] C[l, k]).
  const std::size_t nb = f.Rows[1];
  const std::size_t nc = f.Rows[2];
  std::vector<Value> scale(count);
  for (std::size_t i = rowBegin; i < rowEnd; ++i)
  {
    for (std::size_t k = 0; k < count; ++k)
    {
      // Fixing row i reduces A to one number per mode, which joins the weight; what remains is a
      // matrix product of B and C.
      scale[k] = weights[k] * f.Matrix[0][(first + k) * f.Rows[0] + i];
    }
    ScaleRows(f.Matrix[2], nc, 0, nc, scale.data(), first, count, scaled);
    SlabTarget<Value> target(out + i * inner * stride, stride, inner, accumulate);
    GemmRowsByColumns(nb, nc, count, f.Matrix[1] + first * nb, nb, scaled.data(), nc, target.Beta(),
      target.Data(), nc);
    target.Flush();
  }
}

template <typename Value>
void GatherFactor(const std::vector<const Value*>& columns, std::size_t rows,
  std::size_t components, std::size_t first, std::size_t last, Value* matrix)
{
  const std::size_t modes = columns.size();
  for (std::size_t c = 0; c < components; ++c)
  {
    for (std::size_t k = first; k < last; ++k)
    {
      // Components follow one another, each with modes columns: with 5 modes, component 1 of mode
      // 2 is column 7. k counts from the start of the whole matrix, so disjoint ranges write
      // disjoint columns.
      Value* target = matrix + (c * modes + k) * rows;
      const Value* source = columns[k];
      if (!source)
      {
        std::fill(target, target + rows, Value(1));
        continue;
      }
      for (std::size_t i = 0; i < rows; ++i)
      {
        target[i] = source[i * components + c];
      }
    }
  }
}

template <typename Value>
void KhatriRao(const Value* b, std::size_t nb, const Value* c, std::size_t nc, std::size_t modes,
  std::vector<Value>& product)
{
  product.resize(nb * nc * modes);
  Value* target = product.data();
  for (std::size_t k = 0; k < modes; ++k)
  {
    for (std::size_t j = 0; j < nb; ++j)
    {
      // The rows of c vary fastest, which matches the tuple order of the output: with nc = 4, j =
      // 2 and l = 1 fill row 9.
      const Value scale = b[k * nb + j];
      const Value* column = c + k * nc;
      for (std::size_t l = 0; l < nc; ++l)
      {
        *target++ = scale * column[l];
      }
    }
  }
}

// The templates are defined in this source file, so other sources can link only against the value
// types instantiated here, float and double.
template struct SeparableFactors<float>;
template struct SeparableFactors<double>;
template void SeparableSum(const SeparableFactors<float>&, const float*, std::size_t, std::size_t,
  bool, float*, std::size_t, std::size_t, std::size_t);
template void SeparableSum(const SeparableFactors<double>&, const double*, std::size_t, std::size_t,
  bool, double*, std::size_t, std::size_t, std::size_t);
template void GatherFactor(
  const std::vector<const float*>&, std::size_t, std::size_t, std::size_t, std::size_t, float*);
template void GatherFactor(
  const std::vector<const double*>&, std::size_t, std::size_t, std::size_t, std::size_t, double*);
}

namespace korva
{
template void KhatriRao(
  const float*, std::size_t, const float*, std::size_t, std::size_t, std::vector<float>&);
template void KhatriRao(
  const double*, std::size_t, const double*, std::size_t, std::size_t, std::vector<double>&);
}
