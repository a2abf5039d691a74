#include "storedranges.h"

#include "arrayranges.h"

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkTypeTraits.h"

#include <algorithm>
#include <cmath>

namespace
{
/// Stores per-component ranges (min, max pairs) under one of vtkAbstractArray's keys.
void StoreComponentRanges(
  vtkInformation* info, vtkInformationInformationVectorKey* key, const double* ranges, int count)
{
  vtkNew<vtkInformationVector> components;
  components->SetNumberOfInformationObjects(count);
  for (int c = 0; c < count; ++c)
  {
    components->GetInformationObject(c)->Set(vtkDataArray::COMPONENT_RANGE(), ranges + 2 * c, 2);
  }
  info->Set(key, components);
}

/// The ranges as vtkDataArray reports them: doubles, norms as square roots.
template <typename Value>
void StoreInInformation(vtkDataArray* array, const korva::TupleRanges<Value>& ranges)
{
  vtkInformation* info = array->GetInformation();
  const std::vector<double> all(ranges.All.begin(), ranges.All.end());
  const std::vector<double> finite(ranges.Finite.begin(), ranges.Finite.end());
  const int components = array->GetNumberOfComponents();
  StoreComponentRanges(info, vtkAbstractArray::PER_COMPONENT(), all.data(), components);
  StoreComponentRanges(info, vtkAbstractArray::PER_FINITE_COMPONENT(), finite.data(), components);
  if (components < 2)
  {
    return; // the norm range of one component is its range
  }
  const auto root = [](const double* squares, double* range)
  {
    range[0] = std::sqrt(squares[0]);
    range[1] = std::sqrt(squares[1]);
  };
  double norm[2];
  root(ranges.Norm, norm);
  info->Set(vtkDataArray::L2_NORM_RANGE(), norm, 2);
  root(ranges.FiniteNorm, norm);
  info->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), norm, 2);
}

/// The ranges of all tuples: runs of tuples on the threads, merged in order.
template <typename Array>
korva::TupleRanges<typename Array::ValueType> RangesOf(
  Array* array, const korva::ParallelFor& forEach)
{
  using Value = typename Array::ValueType;
  constexpr vtkIdType run = vtkIdType(1) << 16;
  const vtkIdType tuples = array->GetNumberOfTuples();
  const auto k = static_cast<std::size_t>(array->GetNumberOfComponents());
  const auto runs = static_cast<std::size_t>((tuples + run - 1) / run);
  korva::RunRanges<Value> ranges(runs, k);
  const Value* values = array->GetPointer(0);
  forEach(static_cast<vtkIdType>(runs),
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType r = begin; r < end; ++r)
      {
        const vtkIdType first = r * run;
        ranges.Add(static_cast<std::size_t>(r), values + static_cast<std::size_t>(first) * k,
          static_cast<std::size_t>(std::min(run, tuples - first)));
      }
    });
  return ranges.Merged();
}
}

namespace korva
{
void StoreRanges(vtkDataArray* array, const ParallelFor& forEach)
{
  // The ranges of an empty array are left to VTK, which finds them at no cost.
  if (!array || array->GetNumberOfTuples() == 0)
  {
    return;
  }
  if (auto* single = vtkFloatArray::FastDownCast(array))
  {
    StoreInInformation(array, RangesOf(single, forEach));
  }
  else if (auto* dual = vtkDoubleArray::FastDownCast(array))
  {
    StoreInInformation(array, RangesOf(dual, forEach));
  }
}

void StoreRanges(vtkDataArray* array, const TupleRanges<float>& ranges)
{
  StoreInInformation(array, ranges);
}

void StoreRanges(vtkDataArray* array, const TupleRanges<double>& ranges)
{
  StoreInInformation(array, ranges);
}

template <typename Value>
TupleRanges<Value> RunRanges<Value>::Merged() const
{
  TupleRanges<Value> all = this->None;
  for (const auto& run : this->Runs)
  {
    all.Merge(run);
  }
  return all;
}

template class RunRanges<float>;
template class RunRanges<double>;
}
