#include "blashelper.h"

namespace korva
{
void axpy(std::size_t n, float a, const float* x, std::size_t incx, float* y, std::size_t incy)
{
  if (incx == 1 && incy == 1)
  {
    for (std::size_t i = 0; i < n; ++i)
    {
      y[i] += a * x[i];
    }
    return;
  }
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
  {
    y[0] += a * x[0];
    y[incy] += a * x[incx];
    y[2 * incy] += a * x[2 * incx];
    y[3 * incy] += a * x[3 * incx];
    x += 4 * incx;
    y += 4 * incy;
  }
  for (; i < n; ++i)
  {
    *y += a * *x;
    x += incx;
    y += incy;
  }
}

void axpy(std::size_t n, double a, const double* x, std::size_t incx, double* y, std::size_t incy)
{
  if (incx == 1 && incy == 1)
  {
    for (std::size_t i = 0; i < n; ++i)
    {
      y[i] += a * x[i];
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
  {
    y[i * incy] += a * x[i * incx];
  }
}
}
