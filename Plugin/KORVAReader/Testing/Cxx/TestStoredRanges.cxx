// Cached value ranges of float and double arrays against VTK's own computation.
#include "KORVATestData.h"
#include "storedranges.h"

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkInformation.h"
#include "vtkNew.h"
#include "vtkSMPTools.h"
#include "vtkSmartPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
/// body over [0, count) on four STDThread workers, one run at a time, so that runs finish in
/// any order.
void OnFourThreads(vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body)
{
  vtkSMPTools::LocalScope(
    vtkSMPTools::Config{ 4, "STDThread", false }, [&]() { vtkSMPTools::For(0, count, 1, body); });
}

enum class Values
{
  Ordinary,
  Special,
  ZeroAtTheEnds
};

/// Random values. Special ones add NaN, infinities, zeros of both signs, values beyond the
/// starting bounds of VTK's float ranges, squares that overflow the precision, and a last
/// component of NaN only, scattered over the runs of tuples. ZeroAtTheEnds: values of one sign,
/// with zeros of both signs, so that one end of each range is a zero whose sign must be the one
/// a pass in order meets first.
void Fill(vtkDataArray* array, Values kind)
{
  std::mt19937 random(5);
  const bool special = kind == Values::Special;
  const bool zeros = kind == Values::ZeroAtTheEnds;
  std::uniform_real_distribution<double> value(zeros ? 0.0 : -2.0, 2.0);
  const double big = array->GetDataType() == VTK_FLOAT ? 3e38 : 1e300;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = { nan, inf, -inf, 0.0, -0.0, big, -big, 1e20, 1e160 };
  const int k = array->GetNumberOfComponents();
  for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < k; ++c)
    {
      double v = value(random);
      if (special && (c == k - 1 && k > 1))
      {
        v = nan;
      }
      else if (special && random() % 97 == 0)
      {
        v = specials[random() % (sizeof(specials) / sizeof(specials[0]))];
      }
      else if (zeros && random() % 89 == 0)
      {
        v = random() % 2 ? 0.0 : -0.0;
      }
      if (zeros && c % 2 == 1)
      {
        v = -v;
      }
      array->SetComponent(t, c, v);
    }
  }
}
}

// Precision x component count (up to VTK's generic path beyond nine) x ordinary or special
// values x no, few or many tuples (several runs merged out of order).
TEST(StoredRanges, EqualVTKsOwnRangesBitForBit)
{
  for (bool single : { true, false })
  {
    for (int components : { 1, 2, 3, 9, 12 })
    {
      for (Values kind : { Values::Ordinary, Values::Special, Values::ZeroAtTheEnds })
      {
        for (vtkIdType tuples : { 0, 7, 3 * 65536 + 77 })
        {
          SCOPED_TRACE(::testing::Message()
            << (single ? "float" : "double") << ", " << components << " component(s), " << tuples
            << " tuples, values of kind " << static_cast<int>(kind));
          vtkSmartPointer<vtkDataArray> array;
          if (single)
          {
            array = vtkSmartPointer<vtkFloatArray>::New();
          }
          else
          {
            array = vtkSmartPointer<vtkDoubleArray>::New();
          }
          array->SetNumberOfComponents(components);
          array->SetNumberOfTuples(tuples);
          Fill(array, kind);
          array->Modified();
          korva::StoreRanges(array, OnFourThreads);
          korvatest::ExpectRangesAsVTKComputesThem(array);
        }
      }
    }
  }
}

// Ranges cached before the last Modified() would be dropped; those cached after it stay until
// the next one, as VTK's own do.
TEST(StoredRanges, LastUntilTheArrayIsModified)
{
  vtkNew<vtkDoubleArray> array;
  array->SetNumberOfComponents(2);
  array->SetNumberOfTuples(3);
  Fill(array, Values::Ordinary);
  korva::StoreRanges(array, OnFourThreads);
  double range[2];
  array->GetRange(range, 0);
  const double before = range[1];
  array->SetComponent(1, 0, before + 1.0);
  array->GetRange(range, 0);
  EXPECT_EQ(range[1], before);
  array->Modified();
  array->GetRange(range, 0);
  EXPECT_EQ(range[1], before + 1.0);
}

// Ranges of product tuples found from their factors equal VTK's own over the whole product:
// outer parts of one or two components, zeros of both signs at the ends, and sums of squares
// that round; factors with a value that is not finite, or norms that overflow, are left to the
// pass over the tuples.
TEST(StoredRanges, ProductRangesFromTheFactorsEqualVTKs)
{
  struct Case
  {
    const char* Name;
    std::size_t OuterComponents;
    std::vector<double> Outer;
    std::vector<double> Inner;
    bool FromFactors;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
    { "lines", 1, { 0.5, -0.0, 0.1, 3.0, 0.0 }, { -0.0, 0.3, 0.0, -2.5, 0.7, 1e-3 }, true },
    { "plane by line", 2, { 0.1, 0.2, -0.3, 1e-8, 0.0, -0.0 }, { 0.7, -0.0, 1.0 / 3 }, true },
    { "rounding sums", 1, { 1e16, 1.0, 3.0 }, { 1.0, 1e8, 1.0, 1e-9 }, true },
    { "infinite outer", 1, { 1.0, inf }, { 0.0, 1.0 }, false },
    { "NaN inner", 1, { 1.0, 2.0 }, { std::nan(""), 1.0 }, false },
    { "overflowing norm", 1, { 1e200, 1.0 }, { 1e200, 1.0 }, false },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const std::size_t q = c.OuterComponents;
    const std::size_t p = 3 - q;
    const std::size_t outerCount = c.Outer.size() / q;
    const std::size_t innerCount = c.Inner.size() / p;
    vtkNew<vtkDoubleArray> product;
    product->SetNumberOfComponents(3);
    product->SetNumberOfTuples(static_cast<vtkIdType>(outerCount * innerCount));
    double* tuple = product->GetPointer(0);
    for (std::size_t i = 0; i < outerCount; ++i)
    {
      for (std::size_t r = 0; r < innerCount; ++r)
      {
        tuple = std::copy(c.Outer.begin() + i * q, c.Outer.begin() + (i + 1) * q, tuple);
        tuple = std::copy(c.Inner.begin() + r * p, c.Inner.begin() + (r + 1) * p, tuple);
      }
    }
    product->Modified();
    const bool stored = korva::StoreProductRanges(
      product, c.Outer.data(), outerCount, q, c.Inner.data(), innerCount, p);
    EXPECT_EQ(stored, c.FromFactors);
    if (stored)
    {
      korvatest::ExpectRangesAsVTKComputesThem(product);
    }
    else
    {
      EXPECT_FALSE(product->GetInformation()->Has(vtkAbstractArray::PER_COMPONENT()));
    }
  }
}
