/*
 * Forwards float and double products to CBLAS with sizes narrowed to its integer type, and changes
 * the OpenBLAS thread count for an object's lifetime.
 */
#include "blashelper.h"

#include <cblas.h>

#include <limits>

namespace korva
{
namespace
{
blasint B(std::size_t n)
{
  // The cast checks no range, so sizes must pass FitsBlas first.
  return static_cast<blasint>(n);
}
}

bool FitsBlas(std::size_t n)
{
  return n <= static_cast<std::size_t>(std::numeric_limits<blasint>::max());
}

void GemmRowsByColumns(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
  std::size_t lda, const float* b, std::size_t ldb, float beta, float* c, std::size_t ldc)
{
  // Read as row-major, A is depth x rows and B is depth x cols, so only A is transposed: with lda
  // 4, A[1 + 2 * 4] moves from row 2, column 1 to row 1, column 2.
  cblas_sgemm(CblasRowMajor, CblasTrans, CblasNoTrans, B(rows), B(cols), B(depth), 1.0f, a, B(lda),
    b, B(ldb), beta, c, B(ldc));
}

void GemmRowsByColumns(std::size_t rows, std::size_t cols, std::size_t depth, const double* a,
  std::size_t lda, const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc)
{
  cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, B(rows), B(cols), B(depth), 1.0, a, B(lda),
    b, B(ldb), beta, c, B(ldc));
}

void Gemv(std::size_t rows, std::size_t depth, const float* a, std::size_t lda, const float* x,
  float beta, float* y, std::size_t incy)
{
  // An incy above 1 can fill one column of a row-major result.
  cblas_sgemv(
    CblasColMajor, CblasNoTrans, B(rows), B(depth), 1.0f, a, B(lda), x, 1, beta, y, B(incy));
}

void Gemv(std::size_t rows, std::size_t depth, const double* a, std::size_t lda, const double* x,
  double beta, double* y, std::size_t incy)
{
  cblas_dgemv(
    CblasColMajor, CblasNoTrans, B(rows), B(depth), 1.0, a, B(lda), x, 1, beta, y, B(incy));
}

BlasThreads::BlasThreads(int threads)
  : Previous(openblas_get_num_threads())
  , Threads(threads)
{
  if (this->Threads != this->Previous)
  {
    openblas_set_num_threads(this->Threads);
  }
}

BlasThreads::~BlasThreads()
{
  if (this->Threads != this->Previous)
  {
    // The count is process-wide, so nested objects must end in reverse order.
    openblas_set_num_threads(this->Previous);
  }
}
}
