// Cached value ranges of float and double arrays against VTK's own computation.
#include "KORVATestData.h"
#include "storedranges.h"

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkSMPTools.h"
#include "vtkSmartPointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
/// body over [0, count) on four STDThread workers, one run at a time, so that runs finish in
/// any order.
void OnFourThreads(vtkIdType count, const std::function<void(vtkIdType, vtkIdType)>& body)
{
  vtkSMPTools::LocalScope(
    vtkSMPTools::Config{ 4, "STDThread", false }, [&]() { vtkSMPTools::For(0, count, 1, body); });
}

/// Random values; with special ones, NaN, infinities, zeros of both signs, values beyond the
/// starting bounds of VTK's float ranges, squares that overflow the precision, and a last
/// component of NaN only, scattered over the runs of tuples.
void Fill(vtkDataArray* array, bool special)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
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
      for (bool special : { false, true })
      {
        for (vtkIdType tuples : { 0, 7, 3 * 65536 + 77 })
        {
          SCOPED_TRACE(::testing::Message()
            << (single ? "float" : "double") << ", " << components << " component(s), " << tuples
            << " tuples" << (special ? ", special values" : ""));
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
          Fill(array, special);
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
  Fill(array, false);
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
