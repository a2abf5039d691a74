// The separated sums of the point and cell fields and of their derivatives:
// per field and component, the modes' weights at the located positions, then
// one matrix product over the gathered space factors, split into chunks of
// slab rows on the reconstruction's threads (one BLAS thread in each). A
// whole field's value ranges are found chunk by chunk, while its values are
// still in cache.
#include "vtkKORVADocumentBaseStructure.h"

#include "blashelper.h"
#include "modenames.h"
#include "outputsize.h"
#include "parallelchunks.h"
#include "separablesum.h"
#include "storedranges.h"
#include "vtkKORVAGeneralSettings.h"

#include "vtkCell.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkIdList.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace
{
/// Number of points (point fields) or cells (cell fields) of a space grid.
std::size_t RowsOf(vtkDataSet* grid, bool points)
{
  return static_cast<std::size_t>(points ? grid->GetNumberOfPoints() : grid->GetNumberOfCells());
}

/// Processes sharing this machine under MPI, from the launcher's environment.
int LocalProcesses()
{
  for (const char* name :
    { "OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS", "MV2_COMM_WORLD_LOCAL_SIZE" })
  {
    if (const char* value = std::getenv(name))
    {
      return std::max(1, std::atoi(value));
    }
  }
  return 1;
}

/// Threads of one reconstruction: the setting, or this process's share of the cores.
int ReconstructionThreads()
{
  const int setting = vtkKORVAGeneralSettings::GetInstance()->GetReconstructionThreads();
  if (setting > 0)
  {
    return setting;
  }
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, cores / LocalProcesses());
}

/// One matrix product of a sum: the factors of one component, the modes' weights, and where its
/// values go (Stride apart, from the first tuple of the piece on).
template <typename Value>
struct SumTerm
{
  korva::SeparableFactors<Value> Factors;
  std::vector<Value> Weights;
  Value* Out;
  std::size_t Stride;
};

/**
 * Chunks of the rows slab rows of inner tuples each, for threads threads. On several, up to four
 * chunks per thread but at least count rows each where there are enough (each chunk's product
 * packs the whole other factor, count values for each value of one output row: a chunk of count
 * rows or more writes more than it packs). On one, a product whose other factor is small is
 * bound by writing its output, which the BLAS writes twice (zeros first): chunks of about
 * 64 KiB of output, and at least 8 rows, keep both writes and the range pass in cache, while
 * the packed other factor stays there too. Measured with the other factor up to 256 KiB (20
 * modes on two 1000-point dims, and 50 in single precision): 8 to 15 % faster; beyond, each
 * chunk's repacking costs more than that saves (a third slower with 50 modes of doubles on
 * 3000-point dims), and the sum is one product, as it is with one space factor (a
 * matrix-vector product).
 */
std::size_t ChunksFor(int threads, std::size_t rows, std::size_t inner, std::size_t count,
  std::size_t valueSize, int spaceFactors)
{
  if (threads > 1)
  {
    const auto team = static_cast<std::size_t>(threads);
    return std::min(rows, std::max(team, std::min(4 * team, rows / std::max<std::size_t>(1, count))));
  }
  constexpr std::size_t packedInCache = std::size_t(256) << 10;
  constexpr std::size_t chunkBytes = std::size_t(64) << 10;
  constexpr std::size_t leastRows = 8;
  if (spaceFactors < 2 || inner == 0 || inner * count * valueSize > packedInCache)
  {
    return 1; // inner is 0 for the cells of a product with a grid of one point
  }
  const std::size_t rowsPerChunk = std::max(leastRows, chunkBytes / (inner * valueSize));
  return (rows + rowsPerChunk - 1) / rowsPerChunk;
}

/**
 * Sums the terms over the piece's rows slab rows, in chunks on the reconstruction's threads (a
 * thread per 2^20 multiply-adds: a chunk's product then outlasts handing it to a thread), one
 * BLAS thread each. Then, in each chunk, the ranges of the arrays to range (whole fields the
 * terms write) over the chunk's tuples; they are stored in the arrays at the end.
 */
template <typename Value>
void SumInChunks(const std::vector<SumTerm<Value>>& terms, std::size_t first, std::size_t count,
  bool accumulate, std::size_t rows, const std::vector<vtkDataArray*>& ranged)
{
  if (terms.empty() || rows == 0)
  {
    return;
  }
  constexpr std::size_t workPerThread = std::size_t(1) << 20;
  const std::size_t inner = terms[0].Factors.SlabTuples();
  const int threads =
    korva::ThreadsFor(rows * inner * terms.size() * count, workPerThread, ReconstructionThreads());
  const std::size_t chunks =
    ChunksFor(threads, rows, inner, count, sizeof(Value), terms[0].Factors.Count);
  std::vector<korva::RunRanges<Value>> ranges;
  std::vector<const Value*> rangedValues;
  for (vtkDataArray* array : ranged)
  {
    ranges.emplace_back(chunks, static_cast<std::size_t>(array->GetNumberOfComponents()));
    rangedValues.push_back(static_cast<const Value*>(array->GetVoidPointer(0)));
  }
  korva::BlasThreads blas(1); // the chunks are the threads
  korva::ParallelChunks(rows, chunks, threads,
    [&](const korva::Chunk& chunk)
    {
      for (const auto& term : terms)
      {
        korva::SeparableSum(term.Factors, term.Weights.data(), first, count, accumulate, term.Out,
          term.Stride, chunk.Begin, chunk.End);
      }
      for (std::size_t a = 0; a < ranged.size(); ++a)
      {
        const auto k = static_cast<std::size_t>(ranged[a]->GetNumberOfComponents());
        ranges[a].Add(chunk.Number, rangedValues[a] + chunk.Begin * inner * k,
          (chunk.End - chunk.Begin) * inner);
      }
    });
  for (std::size_t a = 0; a < ranged.size(); ++a)
  {
    korva::StoreRanges(ranged[a], ranges[a].Merged());
  }
}

/// The summed modes' positions [first, first + count) to add: all of them (onlyMode < 0) or the
/// one of onlyMode; false when onlyMode is not summed.
bool SelectModes(
  const std::vector<unsigned int>& modes, int onlyMode, std::size_t& first, std::size_t& count)
{
  first = 0;
  count = modes.size();
  if (onlyMode < 0)
  {
    return true;
  }
  const auto at = std::find(modes.begin(), modes.end(), static_cast<unsigned int>(onlyMode));
  first = static_cast<std::size_t>(at - modes.begin());
  count = 1;
  return at != modes.end();
}

/// The arrays as arrays of one class.
template <typename Array>
std::vector<Array*> Typed(const std::vector<vtkSmartPointer<vtkDataArray>>& arrays)
{
  std::vector<Array*> typed;
  for (const auto& array : arrays)
  {
    typed.push_back(Array::SafeDownCast(array));
  }
  return typed;
}

/// The located value of one component of a fixed or time function: interpolated in the located
/// cell, or at the located point (cell) id.
template <typename Value>
Value LocatedValue(const Value* f, std::size_t k, std::size_t c, vtkIdType id, vtkCell* cell,
  const std::vector<double>* weights)
{
  if (!cell)
  {
    return f[static_cast<std::size_t>(id) * k + c];
  }
  vtkIdList* cellPoints = cell->GetPointIds();
  double sum = 0.0;
  for (vtkIdType q = 0; q < cellPoints->GetNumberOfIds(); ++q)
  {
    // Single precision rounds after each term, as the stored values are.
    sum = static_cast<Value>(
      sum + (*weights)[q] * f[static_cast<std::size_t>(cellPoints->GetId(q)) * k + c]);
  }
  return static_cast<Value>(sum);
}
}

void vtkKORVADocumentBaseStructure::ForEachInParallel(vtkIdType count,
  const std::function<void(vtkIdType, vtkIdType)>& body, std::size_t bytesTouched) const
{
  constexpr std::size_t bytesPerThread = std::size_t(4) << 20;
  const int threads = bytesTouched == 0
    ? ReconstructionThreads()
    : korva::ThreadsFor(bytesTouched, bytesPerThread, ReconstructionThreads());
  korva::ParallelChunks(static_cast<std::size_t>(std::max<vtkIdType>(0, count)),
    threads > 1 ? 4 * static_cast<std::size_t>(threads) : 1, threads,
    [&](const korva::Chunk& chunk)
    { body(static_cast<vtkIdType>(chunk.Begin), static_cast<vtkIdType>(chunk.End)); });
}

void vtkKORVADocumentBaseStructure::AllocateMapped(vtkDataArray* array, vtkIdType tuples) const
{
  korva::AllocateTuples(array, tuples);
  constexpr std::size_t chunk = std::size_t(1) << 20;
  const auto bytes = static_cast<std::size_t>(array->GetDataSize()) *
    static_cast<std::size_t>(array->GetDataTypeSize());
  if (bytes < chunk)
  {
    return;
  }
  char* const start = static_cast<char*>(array->GetVoidPointer(0));
  if (bytes >= 4 * chunk)
  {
    korva::AdviseHugePages(start, bytes);
  }
  this->ForEachInParallel(
    static_cast<vtkIdType>((bytes + chunk - 1) / chunk),
    [&](vtkIdType begin, vtkIdType end)
    {
      const std::size_t from = static_cast<std::size_t>(begin) * chunk;
      korva::MapInAdvance(
        start + from, std::min(bytes, static_cast<std::size_t>(end) * chunk) - from);
    },
    bytes);
}

void vtkKORVADocumentBaseStructure::reconstruction(
  std::map<std::string, vtkSmartPointer<vtkDataArray>>::iterator field, unsigned int modes,
  vtkIdList* ids, std::vector<int>& space, unsigned int fieldNumber, int pointOrCell,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  (void)modes; // the field's mode count is known to the model
  if (auto* single = vtkFloatArray::SafeDownCast(field->second))
  {
    this->SumModes(ids, space, fieldNumber, -1, single, pointOrCell != 0, cells, weights);
  }
  else if (auto* dual = vtkDoubleArray::SafeDownCast(field->second))
  {
    this->SumModes(ids, space, fieldNumber, -1, dual, pointOrCell != 0, cells, weights);
  }
  this->UpdateProgress(1.0);
}

void vtkKORVADocumentBaseStructure::reconstruction(vtkIdList* ids, std::vector<int>& space,
  unsigned int fieldNumber, unsigned int& mode, vtkDoubleArray* output, int pointOrCell,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  this->SumModes(
    ids, space, fieldNumber, static_cast<int>(mode), output, pointOrCell != 0, cells, weights);
}

void vtkKORVADocumentBaseStructure::reconstruction(vtkIdList* ids, std::vector<int>& space,
  unsigned int fieldNumber, unsigned int& mode, vtkFloatArray* output, int pointOrCell,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  this->SumModes(
    ids, space, fieldNumber, static_cast<int>(mode), output, pointOrCell != 0, cells, weights);
}

template <typename T>
bool vtkKORVADocumentBaseStructure::ModeFunctions(bool points, unsigned int field,
  unsigned int mode, bool expand, std::vector<const typename T::ValueType*>& functions)
{
  functions.assign(static_cast<std::size_t>(this->NumberOfKORVADims), nullptr);
  for (std::size_t d = 0; d < functions.size(); ++d)
  {
    T* array = T::FastDownCast(this->ModeArray(points, field, mode, static_cast<unsigned int>(d)));
    if (!array && !expand)
    {
      return false;
    }
    functions[d] = array ? array->GetPointer(0) : nullptr;
  }
  return true;
}

std::vector<unsigned int> vtkKORVADocumentBaseStructure::SummedModes(
  bool points, unsigned int field, bool expand)
{
  const auto& counts = points ? this->NumberOfModesOfPointData : this->NumberOfModesOfCellData;
  const auto found =
    counts.find(points ? this->GetPointDataName(field) : this->GetCellDataName(field));
  const unsigned int modes = found == counts.end() ? 0 : found->second;
  std::vector<unsigned int> summed;
  for (unsigned int m = 0; m < modes; ++m)
  {
    std::vector<unsigned int> lacking;
    for (int d = 0; d < this->NumberOfKORVADims; ++d)
    {
      if (!this->ModeArray(points, field, m, static_cast<unsigned int>(d)))
      {
        lacking.push_back(static_cast<unsigned int>(d));
      }
    }
    // A mode on no KORVA dim is not in the file, or not selected: it adds nothing.
    if (lacking.size() == static_cast<std::size_t>(this->NumberOfKORVADims))
    {
      continue;
    }
    if (lacking.empty() || expand)
    {
      summed.push_back(m);
      continue;
    }
    const std::string name = points ? this->GetPointDataName(field) : this->GetCellDataName(field);
    this->ReportOnce("partial:" + std::to_string(points) + name + ":" + std::to_string(m),
      std::string(points ? "Point" : "Cell") + " field " + name + ": mode " + std::to_string(m) +
        " has no array on KORVA dim " + korva::ListOfNumbers(lacking) +
        ", so it is left out of the sum (with ExpandFields on, a missing function counts as "
        "ones).",
      true);
  }
  return summed;
}

template <typename T>
bool vtkKORVADocumentBaseStructure::SpaceFactors(bool points, unsigned int field,
  const std::vector<int>& space, const std::vector<unsigned int>& modes, std::size_t components,
  korva::SeparableFactors<typename T::ValueType>& factors)
{
  using Value = typename T::ValueType;
  if (!this->Factors)
  {
    this->Factors = std::make_shared<korva::FactorCache>();
  }
  const auto gather = [&](int d) -> auto&
  {
    auto& entry = this->Factors->Get(points, field, d, -1, static_cast<Value*>(nullptr));
    const std::size_t rows = RowsOf(this->DataSetOfEachKORVADim[d], points);
    if (entry.Modes != modes || entry.Matrix.size() != rows * modes.size() * components)
    {
      std::vector<const Value*> columns;
      for (unsigned int m : modes)
      {
        T* array = T::FastDownCast(this->ModeArray(points, field, m, static_cast<unsigned int>(d)));
        columns.push_back(array ? array->GetPointer(0) : nullptr);
      }
      entry.Matrix.resize(rows * modes.size() * components);
      this->ForEachInParallel(
        static_cast<vtkIdType>(modes.size()),
        [&](vtkIdType begin, vtkIdType end)
        {
          korva::GatherFactor(columns, rows, components, static_cast<std::size_t>(begin),
            static_cast<std::size_t>(end), entry.Matrix.data());
        },
        entry.Matrix.size() * sizeof(Value));
      entry.Modes = modes;
    }
    return entry;
  };
  factors = korva::SeparableFactors<Value>();
  factors.Modes = modes.size();
  for (; factors.Count < 3 && space[factors.Count] >= 0; ++factors.Count)
  {
    const int d = space[factors.Count];
    factors.Rows[factors.Count] = RowsOf(this->DataSetOfEachKORVADim[d], points);
    factors.Matrix[factors.Count] = gather(d).Matrix.data();
  }
  if (factors.Count == 3 && modes.size() <= factors.Rows[0])
  {
    // Three factors: the last two as one, their Khatri-Rao product, so that one matrix product
    // makes the whole output; it is no larger than the output when the modes are few.
    auto& entry =
      this->Factors->Get(points, field, space[1], space[2], static_cast<Value*>(nullptr));
    const std::size_t nb = factors.Rows[1];
    const std::size_t nc = factors.Rows[2];
    const std::size_t size = nb * nc * modes.size();
    if (entry.Modes != modes || entry.Matrix.size() != size * components)
    {
      entry.Matrix.resize(size * components);
      std::vector<Value> one;
      for (std::size_t c = 0; c < components; ++c)
      {
        korva::KhatriRao(factors.Matrix[1] + c * nb * modes.size(), nb,
          factors.Matrix[2] + c * nc * modes.size(), nc, modes.size(), one);
        std::copy(one.begin(), one.end(), entry.Matrix.begin() + c * size);
      }
      entry.Modes = modes;
    }
    factors.Count = 2;
    factors.Rows[1] = nb * nc;
    factors.Matrix[1] = entry.Matrix.data();
  }
  return factors.FitBlas();
}

template <typename T>
void vtkKORVADocumentBaseStructure::SumModes(vtkIdList* ids, const std::vector<int>& space,
  unsigned int field, int onlyMode, T* output, bool points, std::vector<vtkCell*>* cells,
  std::vector<std::vector<double>>* weights)
{
  using Value = typename T::ValueType;
  const std::vector<unsigned int> modes = this->SummedModes(points, field, this->ExpandFields);
  std::size_t first = 0;
  std::size_t count = 0;
  if (!SelectModes(modes, onlyMode, first, count))
  {
    return; // a mode with a missing function adds nothing
  }
  const std::size_t k = static_cast<std::size_t>(output->GetNumberOfComponents());
  korva::SeparableFactors<Value> all;
  if (!this->SpaceFactors<T>(points, field, space, modes, k, all))
  {
    vtkErrorMacro("The field " << output->GetName() << " is too large for the matrix products.");
    return;
  }

  const bool interpolate = points && this->UseInterpolation && cells && weights;
  const auto rows = this->PieceRows(points, all.OuterRows());
  std::vector<const Value*> functions;
  std::vector<SumTerm<Value>> terms;
  for (std::size_t c = 0; c < k; ++c)
  {
    std::vector<Value> w(modes.size());
    for (std::size_t j = first; j < first + count; ++j)
    {
      this->ModeFunctions<T>(points, field, modes[j], true, functions);
      Value a = 1;
      for (std::size_t d = 0; d < functions.size(); ++d)
      {
        if (!this->ActiveKORVADimsForSpace[d] && functions[d])
        {
          a *= LocatedValue(functions[d], k, c, ids->GetId(static_cast<vtkIdType>(d)),
            interpolate ? (*cells)[d] : nullptr, interpolate ? &(*weights)[d] : nullptr);
        }
      }
      w[j] = a;
    }
    terms.push_back(
      { all.Component(c).FromRow(rows.first), std::move(w), output->GetPointer(0) + c, k });
  }
  const bool whole = onlyMode < 0;
  SumInChunks(terms, first, count, !whole, rows.second - rows.first,
    whole ? std::vector<vtkDataArray*>{ output } : std::vector<vtkDataArray*>{});
}

void vtkKORVADocumentBaseStructure::BuildDerivatives(
  std::map<std::string, vtkSmartPointer<vtkDataArray>>::iterator field, unsigned int modes,
  unsigned int fieldNumber, vtkIdList* ids, const std::vector<int>& space,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  vtkDataArray* values = field->second;
  std::vector<vtkSmartPointer<vtkDataArray>> arrays;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    std::string name = "d" + field->first + "_d";
    for (const std::string& coordinate : this->NamesOfDimension[d])
    {
      name += coordinate;
    }
    vtkSmartPointer<vtkDataArray> array;
    array.TakeReference(values->NewInstance());
    array->SetName(name.c_str());
    array->SetNumberOfComponents(3 * values->GetNumberOfComponents());
    this->AllocateMapped(array, values->GetNumberOfTuples());
    arrays.push_back(array);
  }
  if (arrays.empty())
  {
    return;
  }
  if (!QUITE)
  {
    this->SetProgressText(("Building Point Field Derivative of " + field->first).c_str());
  }
  const std::size_t k = static_cast<std::size_t>(values->GetNumberOfComponents());
  ModeGradientTable gradients(modes);
  for (unsigned int m = 0; m < modes; ++m)
  {
    this->UpdateProgress(static_cast<double>(m) / modes);
    if (this->getArrayPoint(fieldNumber, m, 0) &&
      !this->ModeGradients(fieldNumber, m, k, cells, gradients[m]))
    {
      gradients[m].clear();
    }
  }
  if (vtkFloatArray::SafeDownCast(values))
  {
    auto typed = Typed<vtkFloatArray>(arrays);
    this->SumDerivativeModes(ids, space, fieldNumber, -1, typed, gradients, cells, weights);
  }
  else
  {
    auto typed = Typed<vtkDoubleArray>(arrays);
    this->SumDerivativeModes(ids, space, fieldNumber, -1, typed, gradients, cells, weights);
  }
  for (const auto& array : arrays)
  {
    this->DerivativeFields[array->GetName()] = array;
  }
}

bool vtkKORVADocumentBaseStructure::ModeGradients(unsigned int fieldNumber, unsigned int mode,
  std::size_t k, std::vector<vtkCell*>* cells, std::vector<std::vector<double>>& gradients)
{
  gradients.assign(static_cast<std::size_t>(this->NumberOfKORVADims), {});
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    vtkDataArray* function = this->getArrayPoint(fieldNumber, mode, static_cast<unsigned int>(d));
    vtkCell* cell = (*cells)[d];
    if (!function)
    {
      return false;
    }
    gradients[d].assign(3 * k, 0.0);
    if (!cell)
    {
      continue; // a grid of points only: the function has no gradient there
    }
    const vtkIdType n = cell->GetNumberOfPoints();
    std::vector<double> nodal(static_cast<std::size_t>(n));
    double centre[3];
    const int subId = cell->GetParametricCenter(centre);
    for (std::size_t g = 0; g < k; ++g)
    {
      for (vtkIdType p = 0; p < n; ++p)
      {
        nodal[p] = function->GetComponent(cell->GetPointId(p), static_cast<int>(g));
      }
      cell->Derivatives(
        subId, this->PCoordsOfEachKORVADim[d].data(), nodal.data(), 1, gradients[d].data() + 3 * g);
    }
  }
  return true;
}

void vtkKORVADocumentBaseStructure::reconstructionOfDerivatives(vtkIdList* ids,
  std::vector<int>& space, unsigned int fieldNumber, unsigned int& mode,
  std::vector<vtkSmartPointer<vtkDataArray>>& arrays, bool singlePrecision,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  const std::size_t k = static_cast<std::size_t>(arrays[0]->GetNumberOfComponents() / 3);
  std::vector<std::vector<double>> gradients;
  if (!this->ModeGradients(fieldNumber, mode, k, cells, gradients))
  {
    return;
  }
  if (singlePrecision)
  {
    auto typed = Typed<vtkFloatArray>(arrays);
    this->reconstructionOfDerivativesFloat(
      ids, space, fieldNumber, mode, typed, gradients, cells, weights);
  }
  else
  {
    auto typed = Typed<vtkDoubleArray>(arrays);
    this->reconstructionOfDerivativesDouble(
      ids, space, fieldNumber, mode, typed, gradients, cells, weights);
  }
}

void vtkKORVADocumentBaseStructure::reconstructionOfDerivativesDouble(vtkIdList* ids,
  std::vector<int> space, unsigned int fieldNumber, unsigned int& mode,
  std::vector<vtkDoubleArray*>& arrays, std::vector<std::vector<double>>& gradients,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  ModeGradientTable table(mode + 1);
  table[mode] = gradients;
  this->SumDerivativeModes(
    ids, space, fieldNumber, static_cast<int>(mode), arrays, table, cells, weights);
}

void vtkKORVADocumentBaseStructure::reconstructionOfDerivativesFloat(vtkIdList* ids,
  std::vector<int> space, unsigned int fieldNumber, unsigned int& mode,
  std::vector<vtkFloatArray*>& arrays, std::vector<std::vector<double>>& gradients,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  ModeGradientTable table(mode + 1);
  table[mode] = gradients;
  this->SumDerivativeModes(
    ids, space, fieldNumber, static_cast<int>(mode), arrays, table, cells, weights);
}

template <typename T>
void vtkKORVADocumentBaseStructure::SumDerivativeModes(vtkIdList* ids, std::vector<int> space,
  unsigned int field, int onlyMode, std::vector<T*>& arrays, const ModeGradientTable& gradients,
  std::vector<vtkCell*>* cells, std::vector<std::vector<double>>* weights)
{
  using Value = typename T::ValueType;
  if (arrays.empty())
  {
    return;
  }
  // The factors are those of the field's own sum; modes without gradients get weight 0.
  const std::vector<unsigned int> modes = this->SummedModes(true, field, this->ExpandFields);
  std::size_t first = 0;
  std::size_t count = 0;
  if (!SelectModes(modes, onlyMode, first, count))
  {
    return;
  }
  this->OrderSpaceForSum(space);
  const std::size_t k = static_cast<std::size_t>(arrays[0]->GetNumberOfComponents() / 3);
  korva::SeparableFactors<Value> all;
  if (!this->SpaceFactors<T>(true, field, space, modes, k, all))
  {
    vtkErrorMacro(
      "The derivatives of field " << field << " are too large for the matrix products.");
    return;
  }

  const auto rows = this->PieceRows(true, all.OuterRows());
  std::vector<const Value*> functions;
  std::vector<SumTerm<Value>> terms;
  std::size_t q = 0;
  for (std::size_t target = 0; target < static_cast<std::size_t>(this->NumberOfKORVADims); ++target)
  {
    if (this->ActiveKORVADimsForSpace[target])
    {
      continue;
    }
    Value* out = arrays[q++]->GetPointer(0);
    for (std::size_t e = 0; e < 3; ++e)
    {
      for (std::size_t g = 0; g < k; ++g)
      {
        std::vector<Value> h(modes.size());
        for (std::size_t j = first; j < first + count; ++j)
        {
          const unsigned int m = modes[j];
          if (m >= gradients.size() || gradients[m].empty() ||
            !this->ModeFunctions<T>(true, field, m, false, functions))
          {
            continue;
          }
          h[j] = static_cast<Value>(gradients[m][target][3 * g + e]);
          for (std::size_t i = 0; i < functions.size(); ++i)
          {
            if (i != target && !this->ActiveKORVADimsForSpace[i])
            {
              h[j] *= LocatedValue(functions[i], k, g, ids->GetId(static_cast<vtkIdType>(i)),
                (*cells)[i], &(*weights)[i]);
            }
          }
        }
        terms.push_back(
          { all.Component(g).FromRow(rows.first), std::move(h), out + 3 * g + e, 3 * k });
      }
    }
  }
  const bool whole = onlyMode < 0;
  std::vector<vtkDataArray*> ranged;
  if (whole)
  {
    ranged.assign(arrays.begin(), arrays.end());
  }
  SumInChunks(terms, first, count, !whole, rows.second - rows.first, ranged);
}
