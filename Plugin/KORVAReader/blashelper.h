/**
 * Small dense kernels of the reconstruction: strided y += a * x.
 *
 * The single-precision kernel is unrolled by four; both work in place on
 * interleaved component arrays (stride = number of components).
 */

#ifndef blashelper_h
#define blashelper_h

#include <cstddef>

namespace korva
{
void axpy(std::size_t n, float a, const float* x, std::size_t incx, float* y, std::size_t incy);
void axpy(std::size_t n, double a, const double* x, std::size_t incx, double* y, std::size_t incy);
}

#endif
