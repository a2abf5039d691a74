/**
 * Typed wrappers of the CBLAS products the reconstruction uses, and the
 * thread setting of the BLAS library.
 *
 * Matrices are column-major: element (i, j) of a matrix with leading
 * dimension ld is at i + j * ld. Sizes are checked by the callers to fit the
 * BLAS integer type (FitsBlas).
 */

#ifndef blashelper_h
#define blashelper_h

#include <cstddef>

namespace korva
{
/// Whether a size or leading dimension can be handed to the BLAS library.
bool FitsBlas(std::size_t n);

///@{
/// C (rows x cols, leading dimension ldc, row-major) = beta C + A^T-columns product:
/// C[r, c] = sum_k A[r + k * lda] * B[c + k * ldb], with A and B column-major.
void GemmRowsByColumns(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
  std::size_t lda, const float* b, std::size_t ldb, float beta, float* c, std::size_t ldc);
void GemmRowsByColumns(std::size_t rows, std::size_t cols, std::size_t depth, const double* a,
  std::size_t lda, const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);
///@}

///@{
/// y[r * incy] = beta y[r * incy] + sum_k A[r + k * lda] * x[k], A column-major.
void Gemv(std::size_t rows, std::size_t depth, const float* a, std::size_t lda, const float* x,
  float beta, float* y, std::size_t incy);
void Gemv(std::size_t rows, std::size_t depth, const double* a, std::size_t lda, const double* x,
  double beta, double* y, std::size_t incy);
///@}

/**
 * Sets the threads of the BLAS library while it lives; the previous setting comes back at the
 * end.
 */
class BlasThreads
{
public:
  explicit BlasThreads(int threads);
  ~BlasThreads();
  BlasThreads(const BlasThreads&) = delete;
  BlasThreads& operator=(const BlasThreads&) = delete;

private:
  int Previous;
  int Threads;
};
}

#endif
