/*
 * Skips the extraction of a mesh's surface when only array values have changed since the surface
 * was made. RequestData builds a key from the input's objects, their modification times, filter
 * settings and the requested piece, and compares it with the key stored beside the kept surface.
 * On a match it gathers the input's values through the original ids stored on that surface;
 * otherwise the superclass extracts, and a suitable result is stored for the next pass. The kept
 * surface, its key and the three sets of made names are only meaningful together.
 */
#include "vtkKORVASurfaceCache.h"

#include "korvaguard.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCellType.h"
#include "vtkCellTypes.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnstructuredGrid.h"

#include <array>

vtkStandardNewMacro(vtkKORVASurfaceCache);

namespace
{
// Keep and IdsOf look the arrays up under exactly these names; a mismatch would mean that no
// surface is ever kept.
const char* const OriginalPointIds = "vtkOriginalPointIds";
const char* const OriginalCellIds = "vtkOriginalCellIds";

/// Non-linear cells are subdivided into new points whose values are interpolated, and
/// polyhedra carry faces outside the cell array: their surfaces are not kept.
bool AllCellsLinear(vtkUnstructuredGrid* grid)
{
  vtkUnsignedCharArray* types = grid->GetCellTypesArray();
  if (!types)
  {
    // Without a types array there is nothing to test, so only a grid without cells passes.
    return grid->GetNumberOfCells() == 0;
  }
  std::array<bool, 256> seen{};
  const unsigned char* values = types->GetPointer(0);
  for (vtkIdType c = 0; c < types->GetNumberOfValues(); ++c)
  {
    // There is one slot for each value of an unsigned char, so the pass over the cells only marks,
    // and the type test below runs at most 256 times however large the mesh is.
    seen[values[c]] = true;
  }
  for (int type = 0; type < 256; ++type)
  {
    if (seen[type] &&
      (type == VTK_POLYHEDRON || !vtkCellTypes::IsLinear(static_cast<unsigned char>(type))))
    {
      return false;
    }
  }
  return true;
}

/// The object and its modification time, or nothing for a missing object.
std::pair<const void*, vtkMTimeType> Stamp(vtkObject* object)
{
  // The pointer tells a replaced object and the time an object edited in place; a missing object
  // gives a null pointer and 0.
  return { object, object ? object->GetMTime() : 0 };
}

/// Names, types, widths and attribute roles of the arrays: a change of them changes what the
/// filter passes on.
void AddLayout(vtkFieldData* data, std::string& layout)
{
  auto* attributes = vtkDataSetAttributes::SafeDownCast(data);
  for (int a = 0; a < data->GetNumberOfArrays(); ++a)
  {
    vtkAbstractArray* array = data->GetAbstractArray(a);
    // A one-component float array T that is the active scalars gives "T", 10, 1 and 0, separated
    // by tabs; an array without a role, or one in plain field data, ends in -1.
    layout += std::string(array->GetName() ? array->GetName() : "") + '\t' +
      std::to_string(array->GetDataType()) + '\t' + std::to_string(array->GetNumberOfComponents()) +
      '\t' + std::to_string(attributes ? attributes->IsArrayAnAttribute(a) : -1) + '\n';
  }
  // The bar closes each group, so an array that moves from point data to cell data changes the
  // text.
  layout += "|\n";
}

/// The names of to's arrays that from has not.
std::set<std::string> MadeArrays(vtkFieldData* from, vtkFieldData* to)
{
  std::set<std::string> made;
  for (int a = 0; a < to->GetNumberOfArrays(); ++a)
  {
    const char* name = to->GetAbstractArray(a)->GetName();
    // A nameless array cannot be matched with one of the input, so it counts as made, under the
    // empty name.
    if (!name || !from->GetAbstractArray(name))
    {
      made.insert(name ? name : "");
    }
  }
  return made;
}

/// Rebuilds out as kept's arrays in kept's order, those made by the filter as they are and
/// the others taken from the same-named arrays of from at ids (all of from, for no ids).
void CopyArrays(vtkFieldData* from, vtkFieldData* kept, const std::set<std::string>& made,
  vtkIdList* ids, vtkFieldData* out)
{
  // Drops what the shallow copy of the kept surface brought, so that the arrays can be added again
  // in kept's order.
  out->Initialize();
  for (int a = 0; a < kept->GetNumberOfArrays(); ++a)
  {
    vtkAbstractArray* keptArray = kept->GetAbstractArray(a);
    const char* name = keptArray->GetName();
    // The source stays null for a nameless array, for one the filter made and for one that from
    // lacks; kept's own array is then shared.
    vtkAbstractArray* source = name && !made.count(name) ? from->GetAbstractArray(name) : nullptr;
    if (!source)
    {
      out->AddArray(keptArray);
      continue;
    }
    if (!ids)
    {
      out->AddArray(source);
      continue;
    }
    vtkSmartPointer<vtkAbstractArray> values;
    // NewInstance returns an object that already holds one reference; TakeReference adopts it
    // without adding another, which would leak the array.
    values.TakeReference(source->NewInstance());
    values->SetName(name);
    values->SetNumberOfComponents(source->GetNumberOfComponents());
    // GetTuples writes into existing tuples, so the size is set first. With ids 4 and 7, output
    // tuple 0 comes from input tuple 4 and tuple 1 from tuple 7.
    values->SetNumberOfTuples(ids->GetNumberOfIds());
    source->GetTuples(ids, values);
    out->AddArray(values);
  }
  auto* keptAttributes = vtkDataSetAttributes::SafeDownCast(kept);
  auto* outAttributes = vtkDataSetAttributes::SafeDownCast(out);
  // Initialize also cleared the active attributes, so they are set again by name. Plain field data
  // has none: both casts give null and the loop does not run.
  for (int kind = 0; keptAttributes && outAttributes && kind < vtkDataSetAttributes::NUM_ATTRIBUTES;
       ++kind)
  {
    vtkAbstractArray* active = keptAttributes->GetAbstractAttribute(kind);
    if (active && active->GetName())
    {
      outAttributes->SetActiveAttribute(active->GetName(), kind);
    }
  }
}

/// The ids list of an id array of the kept surface, or nullptr when it is missing.
vtkSmartPointer<vtkIdList> IdsOf(vtkFieldData* data, const char* name, vtkIdType count)
{
  auto* array = vtkIdTypeArray::SafeDownCast(data->GetAbstractArray(name));
  // The raw copy below reads count consecutive ids, so another width or length is refused first.
  if (!array || array->GetNumberOfComponents() != 1 || array->GetNumberOfTuples() != count)
  {
    return nullptr;
  }
  auto ids = vtkSmartPointer<vtkIdList>::New();
  ids->SetNumberOfIds(count);
  std::copy_n(array->GetPointer(0), count, ids->GetPointer(0));
  return ids;
}
}

vtkKORVASurfaceCache::vtkKORVASurfaceCache() = default;

vtkKORVASurfaceCache::~vtkKORVASurfaceCache() = default;

vtkKORVASurfaceCache::MeshKey vtkKORVASurfaceCache::KeyOf(
  vtkUnstructuredGrid* input, vtkInformation* outInfo)
{
  using Pipeline = vtkStreamingDemandDrivenPipeline;
  // Keys are compared entry by entry, so the stamps must be pushed in the same order and number at
  // every call, with an entry even for a missing object.
  MeshKey key;
  vtkPoints* points = input->GetPoints();
  key.Stamps.push_back(Stamp(points));
  key.Stamps.push_back(Stamp(points ? points->GetData() : nullptr));
  key.Stamps.push_back(Stamp(input->GetCells()));
  key.Stamps.push_back(Stamp(input->GetCellTypesArray()));
  key.Stamps.push_back(Stamp(input->GetPointGhostArray()));
  key.Stamps.push_back(Stamp(input->GetCellGhostArray()));
  // The settings themselves: the representation marks this filter modified at every pass.
  for (int setting :
    { this->GetUseOutline(), static_cast<int>(this->GetGenerateFeatureEdges()),
      this->GetBlockColorsDistinctValues(), this->GetGenerateCellNormals(), this->GetTriangulate(),
      this->GetNonlinearSubdivisionLevel(), this->GetPassThroughCellIds(),
      this->GetPassThroughPointIds(), static_cast<int>(this->GetGenerateProcessIds()) })
  {
    key.Stamps.emplace_back(nullptr, static_cast<vtkMTimeType>(setting) + 1);
  }
  for (vtkInformationIntegerKey* request : { Pipeline::UPDATE_PIECE_NUMBER(),
         Pipeline::UPDATE_NUMBER_OF_PIECES(), Pipeline::UPDATE_NUMBER_OF_GHOST_LEVELS() })
  {
    // An absent request gives 0 and a present one its value plus one: piece 0 gives 1 and is not
    // mistaken for no request.
    key.Stamps.emplace_back(nullptr, outInfo->Has(request) ? outInfo->Get(request) + 1 : 0);
  }
  // Only the layout of the data arrays enters the key, not their times, so new values in arrays of
  // the same layout still match.
  AddLayout(input->GetPointData(), key.Layout);
  AddLayout(input->GetCellData(), key.Layout);
  AddLayout(input->GetFieldData(), key.Layout);
  return key;
}

void vtkKORVASurfaceCache::Keep(vtkUnstructuredGrid* input, vtkPolyData* output, MeshKey key)
{
  // The old surface is dropped before the checks, so an output that cannot be reused leaves
  // nothing that a later pass could match.
  this->Surface = nullptr;
  this->SurfaceKey = MeshKey();
  if (!output->GetPointData()->GetAbstractArray(OriginalPointIds) ||
    !output->GetCellData()->GetAbstractArray(OriginalCellIds) || !AllCellsLinear(input))
  {
    return;
  }
  this->Surface = vtkSmartPointer<vtkPolyData>::New();
  this->Surface->ShallowCopy(output);
  this->SurfaceKey = std::move(key);
  // Compared while input and output belong to the same extraction; later passes use these names to
  // tell the filter's arrays from the input's.
  this->MadePointArrays = MadeArrays(input->GetPointData(), output->GetPointData());
  this->MadeCellArrays = MadeArrays(input->GetCellData(), output->GetCellData());
  this->MadeFieldArrays = MadeArrays(input->GetFieldData(), output->GetFieldData());
}

void vtkKORVASurfaceCache::CopyOntoKeptSurface(vtkUnstructuredGrid* input, vtkPolyData* output)
{
  vtkPolyData* kept = this->Surface;
  auto pointIds = IdsOf(kept->GetPointData(), OriginalPointIds, kept->GetNumberOfPoints());
  auto cellIds = IdsOf(kept->GetCellData(), OriginalCellIds, kept->GetNumberOfCells());
  // Brings the points and cells of the kept surface; the calls below then rebuild the three groups
  // of arrays on the output, reading kept without changing it.
  output->ShallowCopy(kept);
  CopyArrays(input->GetPointData(), kept->GetPointData(), this->MadePointArrays, pointIds,
    output->GetPointData());
  CopyArrays(input->GetCellData(), kept->GetCellData(), this->MadeCellArrays, cellIds,
    output->GetCellData());
  // Field data has no tuple per point or cell, so no ids are given and whole arrays are shared.
  CopyArrays(input->GetFieldData(), kept->GetFieldData(), this->MadeFieldArrays, nullptr,
    output->GetFieldData());
}

vtkTypeBool vtkKORVASurfaceCache::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

int vtkKORVASurfaceCache::RequestData(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // Cleared first, so that every way out except the reuse below reports false.
  this->LastPassReusedSurface = false;
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  auto* input = vtkUnstructuredGrid::GetData(inputVector[0], 0);
  auto* output = vtkPolyData::GetData(outputVector, 0);
  if (!input || !output)
  {
    this->Surface = nullptr;
    this->SurfaceKey = MeshKey();
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }
  MeshKey key = this->KeyOf(input, outInfo);
  // Stamps and layout must both match; the superclass is then not called at all.
  if (this->Surface && key.Stamps == this->SurfaceKey.Stamps &&
    key.Layout == this->SurfaceKey.Layout)
  {
    this->CopyOntoKeptSurface(input, output);
    this->LastPassReusedSurface = true;
    return 1;
  }
  const int done = this->Superclass::RequestData(request, inputVector, outputVector);
  if (done)
  {
    // After a failed pass the earlier surface stays, still described by its own key.
    this->Keep(input, output, std::move(key));
  }
  return done;
}

void vtkKORVASurfaceCache::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "LastPassReusedSurface: " << this->LastPassReusedSurface << "\n";
}
