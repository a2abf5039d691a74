/*
 * Builds a VTK dataset from one structured Xdmf2 grid, keeping only the points and cells that a
 * stride and a sub-extent select. Read drives the work: Sample turns the request into First, Count
 * and Step per axis, the geometry is loaded, a builder for the requested data type makes the
 * dataset, and ReadAttributes adds the arrays. Those per-axis numbers are shared state that the
 * builders, OutputExtent and Gather rely on, so Sample has to succeed before them. A step that
 * refuses its input leaves the reason in Error through Fail, and Read then returns null rather
 * than a partial dataset.
 */
#include "XDMF2StructuredReader.h"

#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkIdList.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkStructuredGrid.h"
#include "vtkUniformGrid.h"
#include "vtkXdmfReaderInternal.h"

// clang-format off
#include "vtk_xdmf2.h"
#include VTKXDMF2_HEADER(XdmfArray.h)
#include VTKXDMF2_HEADER(XdmfAttribute.h)
#include VTKXDMF2_HEADER(XdmfDOM.h)
#include VTKXDMF2_HEADER(XdmfDataDesc.h)
#include VTKXDMF2_HEADER(XdmfDataItem.h)
#include VTKXDMF2_HEADER(XdmfGeometry.h)
#include VTKXDMF2_HEADER(XdmfGrid.h)
#include VTKXDMF2_HEADER(XdmfTopology.h)
// clang-format on

#include <algorithm>
#include <limits>

namespace
{
/// The most components an attribute holds per point or cell (a full tensor).
constexpr XdmfInt64 MaximumComponents = 9;

const char* const AxisLetters[3] = { "X", "Y", "Z" };

// Turns a null C string into an empty one, because building a std::string from a null pointer is
// undefined behaviour.
std::string Text(const char* text)
{
  return text ? text : "";
}

/// A float array for single-precision heavy data, a double array for everything else.
vtkSmartPointer<vtkDataArray> NewArrayFor(xdmf2::XdmfArray* values)
{
  if (values->GetNumberType() == XDMF_FLOAT32_TYPE)
  {
    return vtkSmartPointer<vtkFloatArray>::New();
  }
  return vtkSmartPointer<vtkDoubleArray>::New();
}

/// Copies count values of an Xdmf2 array into a float or double VTK array.
void CopyValues(xdmf2::XdmfArray* values, vtkDataArray* array, XdmfInt64 count)
{
  // The destination must already hold at least count values, since the library writes straight
  // into its buffer and converts to that buffer's type. The else branch relies on NewArrayFor
  // making nothing but float and double arrays.
  if (auto* single = vtkFloatArray::SafeDownCast(array))
  {
    values->GetValues(0, single->GetPointer(0), count);
  }
  else
  {
    values->GetValues(0, vtkDoubleArray::SafeDownCast(array)->GetPointer(0), count);
  }
}

// Loads the light data first and the heavy values second; a missing geometry counts as a failure.
// The builders read points, vectors or origin directly, so this has to run before them.
bool UpdateGeometry(xdmf2::XdmfGrid* grid)
{
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  return geometry && geometry->UpdateInformation() != XDMF_FAIL && geometry->Update() != XDMF_FAIL;
}
}

// Stride and extents are copied, so the caller's arrays may go away afterwards. The domain is kept
// as a plain pointer with no reference taken, and must outlive the reader because ReadAttributes
// asks it for the array selections.
XDMF2StructuredReader::XDMF2StructuredReader(
  vtkXdmfDomain* domain, const int stride[3], const int extents[6])
  : Domain(domain)
{
  std::copy(stride, stride + 3, this->Stride);
  std::copy(extents, extents + 6, this->Extents);
}

bool XDMF2StructuredReader::Reads(int dataType)
{
  // Keep this list in step with the switch in Read, which refuses any other type.
  return dataType == VTK_STRUCTURED_GRID || dataType == VTK_RECTILINEAR_GRID ||
    dataType == VTK_IMAGE_DATA || dataType == VTK_UNIFORM_GRID;
}

bool XDMF2StructuredReader::PointDimensions(xdmf2::XdmfGrid* grid, int dims[3])
{
  xdmf2::XdmfTopology* topology = grid ? grid->GetTopology() : nullptr;
  if (!topology || !topology->GetShapeDesc())
  {
    return false;
  }
  XdmfInt64 shape[XDMF_MAX_DIMENSION] = { 0 };
  const int rank = topology->GetShapeDesc()->GetShape(shape);
  if (rank < 1 || rank > 3)
  {
    return false;
  }
  vtkIdType total = 1;
  for (int a = 0; a < 3; ++a)
  {
    // Reverses the shape and pads missing axes with 1: a shape of (4, 5) gives dims 5, 4, 1.
    const XdmfInt64 n = a < rank ? shape[rank - 1 - a] : 1;
    // The product of the counts is tested by division before it is formed, so later point totals
    // fit in vtkIdType. Testing n < 1 first also keeps the division away from zero.
    if (n < 1 || n > std::numeric_limits<int>::max() ||
      total > std::numeric_limits<vtkIdType>::max() / n)
    {
      return false;
    }
    dims[a] = static_cast<int>(n);
    total *= n;
  }
  return true;
}

void XDMF2StructuredReader::ImageGeometry(
  xdmf2::XdmfGrid* grid, double origin[3], double spacing[3])
{
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  // Both forms list the slowest axis first: (Z, Y, X) or, in the plane, (Y, X).
  const int entries = geometry->GetGeometryType() == XDMF_GEOMETRY_ORIGIN_DXDY ? 2 : 3;
  for (int a = 0; a < 3; ++a)
  {
    // A planar origin of (2, 7) becomes X = 7, Y = 2, Z = 0, and the absent Z spacing becomes 1.
    origin[a] = a < entries ? geometry->GetOrigin()[entries - 1 - a] : 0.0;
    spacing[a] = a < entries ? geometry->GetDxDyDz()[entries - 1 - a] : 1.0;
  }
}

bool XDMF2StructuredReader::ValuesFitTuples(long long values, long long tuples)
{
  // Testing tuples first protects the modulo from a zero divisor. For 10 tuples, 30 values fit as
  // 3 components, 25 are refused as uneven and 100 are refused as 10 components.
  return tuples > 0 && values > 0 && values % tuples == 0 && values / tuples <= MaximumComponents;
}

// Always returns false so that bool methods can return the call itself; methods that return a
// pointer call it and then return null.
bool XDMF2StructuredReader::Fail(const std::string& reason)
{
  this->Error = reason;
  return false;
}

bool XDMF2StructuredReader::Sample(xdmf2::XdmfGrid* grid)
{
  if (!PointDimensions(grid, this->Whole))
  {
    return this->Fail("its topology gives no usable point counts (" +
      Text(grid->GetTopology() ? grid->GetTopology()->GetTopologyTypeAsString() : nullptr) + ")");
  }
  for (int a = 0; a < 3; ++a)
  {
    // With 10 points, extents 2 to 8 and stride 3, the result is First = 2, Step = 3 and Count = 6
    // / 3 + 1 = 3, which selects points 2, 5 and 8.
    const int last = this->Whole[a] - 1;
    int low = this->Extents[2 * a];
    int high = this->Extents[2 * a + 1];
    if (low > high)
    {
      low = 0;
      high = last;
    }
    // Clamping low first and then high against low keeps Count at 1 or more and every sampled
    // index inside the grid. An extent of 12 to 15 on 10 points shrinks to the single point 9.
    low = std::min(std::max(low, 0), last);
    high = std::min(std::max(high, low), last);
    this->Step[a] = std::max(1, this->Stride[a]);
    this->First[a] = low;
    this->Count[a] = (high - low) / this->Step[a] + 1;
  }
  return true;
}

void XDMF2StructuredReader::OutputExtent(int extent[6]) const
{
  // As VTK's own Xdmf2 reader numbers a strided sub-extent: input index divided by the stride.
  for (int a = 0; a < 3; ++a)
  {
    // For First = 4, Step = 3 and Count = 2 the extent is 1 to 2. The division rounds down, so
    // ReadImage has to correct the origin for the remainder.
    extent[2 * a] = this->First[a] / this->Step[a];
    extent[2 * a + 1] = extent[2 * a] + this->Count[a] - 1;
  }
}

vtkSmartPointer<vtkDataSet> XDMF2StructuredReader::Read(xdmf2::XdmfGrid* grid, int dataType)
{
  // Clears the message of an earlier read, so one reader can be used for several grids.
  this->Error.clear();
  if (!grid || !this->Sample(grid))
  {
    return nullptr;
  }
  if (!UpdateGeometry(grid))
  {
    this->Fail("cannot read its geometry");
    return nullptr;
  }
  vtkSmartPointer<vtkDataSet> output;
  switch (dataType)
  {
    case VTK_STRUCTURED_GRID:
      output = this->ReadCurvilinear(grid);
      break;
    case VTK_RECTILINEAR_GRID:
      output = this->ReadRectilinear(grid);
      break;
    case VTK_IMAGE_DATA:
    case VTK_UNIFORM_GRID:
      output = this->ReadImage(grid, dataType);
      break;
    default:
      this->Fail("it is not a structured grid");
      break;
  }
  // One unreadable attribute rejects the whole grid; the dataset built so far is released with the
  // smart pointer.
  if (!output || !this->ReadAttributes(grid, output))
  {
    return nullptr;
  }
  return output;
}

vtkSmartPointer<vtkDataSet> XDMF2StructuredReader::ReadCurvilinear(xdmf2::XdmfGrid* grid)
{
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  const int type = geometry->GetGeometryType();
  if (type != XDMF_GEOMETRY_XYZ && type != XDMF_GEOMETRY_XY && type != XDMF_GEOMETRY_X_Y_Z &&
    type != XDMF_GEOMETRY_X_Y)
  {
    this->Fail("geometry " + Text(geometry->GetGeometryTypeAsString()) +
      " gives no points for a curvilinear grid");
    return nullptr;
  }
  // The geometry holds x, y, z of every point, whatever form the file uses.
  const vtkIdType points = static_cast<vtkIdType>(this->Whole[0]) * this->Whole[1] * this->Whole[2];
  xdmf2::XdmfArray* values = geometry->GetPoints(0);
  // Both the point count and the number of stored values are checked before copying, because
  // CopyValues will ask for exactly 3 * points values.
  if (!values || geometry->GetNumberOfPoints() != points ||
    values->GetNumberOfElements() < 3 * points)
  {
    this->Fail("its topology has " + std::to_string(this->Whole[0]) + " x " +
      std::to_string(this->Whole[1]) + " x " + std::to_string(this->Whole[2]) +
      " points but its geometry " + std::to_string(geometry->GetNumberOfPoints()));
    return nullptr;
  }
  vtkSmartPointer<vtkDataArray> whole = NewArrayFor(values);
  whole->SetNumberOfComponents(3);
  whole->SetNumberOfTuples(points);
  CopyValues(values, whole, 3 * points);

  vtkNew<vtkPoints> sampled;
  // Gather yields as many tuples as the product of the Count values, X fastest, which is the
  // number and order of points that the extent set below describes.
  sampled->SetData(this->Gather(whole, false));
  auto output = vtkSmartPointer<vtkStructuredGrid>::New();
  int extent[6];
  this->OutputExtent(extent);
  output->SetExtent(extent);
  output->SetPoints(sampled);
  return output;
}

vtkSmartPointer<vtkDataSet> XDMF2StructuredReader::ReadRectilinear(xdmf2::XdmfGrid* grid)
{
  xdmf2::XdmfGeometry* geometry = grid->GetGeometry();
  const int type = geometry->GetGeometryType();
  if (type != XDMF_GEOMETRY_VXVYVZ && type != XDMF_GEOMETRY_VXVY)
  {
    this->Fail("geometry " + Text(geometry->GetGeometryTypeAsString()) +
      " gives no coordinate vectors for a rectilinear grid");
    return nullptr;
  }
  // A VXVY geometry has no Z vector, so null stands for that axis here and is accepted below only
  // if the topology has a single point along it.
  xdmf2::XdmfArray* vectors[3] = { geometry->GetVectorX(), geometry->GetVectorY(),
    type == XDMF_GEOMETRY_VXVYVZ ? geometry->GetVectorZ() : nullptr };
  vtkSmartPointer<vtkDoubleArray> coordinates[3];
  for (int a = 0; a < 3; ++a)
  {
    coordinates[a] = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates[a]->SetNumberOfTuples(this->Count[a]);
    const XdmfInt64 size = vectors[a] ? vectors[a]->GetNumberOfElements() : 0;
    if (!vectors[a] && this->Whole[a] == 1)
    {
      // Count is 1 whenever Whole is 1, so this one value fills the array.
      coordinates[a]->SetValue(0, 0.0);
      continue;
    }
    // An exact match guarantees that the last sampled index, First + (Count - 1) * Step, lies
    // inside the vector.
    if (size != this->Whole[a])
    {
      this->Fail("its topology has " + std::to_string(this->Whole[a]) + " points along " +
        AxisLetters[a] + " but its coordinate vector " + std::to_string(size));
      return nullptr;
    }
    // The library does the sampling here, stepping through the vector itself, so no Gather is
    // needed: First = 2, Step = 3 and Count = 3 fetch entries 2, 5 and 8.
    vectors[a]->GetValues(
      this->First[a], coordinates[a]->GetPointer(0), this->Count[a], this->Step[a]);
  }
  auto output = vtkSmartPointer<vtkRectilinearGrid>::New();
  int extent[6];
  this->OutputExtent(extent);
  output->SetExtent(extent);
  output->SetXCoordinates(coordinates[0]);
  output->SetYCoordinates(coordinates[1]);
  output->SetZCoordinates(coordinates[2]);
  return output;
}

vtkSmartPointer<vtkDataSet> XDMF2StructuredReader::ReadImage(xdmf2::XdmfGrid* grid, int dataType)
{
  const int type = grid->GetGeometry()->GetGeometryType();
  if (type != XDMF_GEOMETRY_ORIGIN_DXDYDZ && type != XDMF_GEOMETRY_ORIGIN_DXDY)
  {
    this->Fail("geometry " + Text(grid->GetGeometry()->GetGeometryTypeAsString()) +
      " gives no origin and spacing for a regular grid");
    return nullptr;
  }
  double origin[3];
  double spacing[3];
  ImageGeometry(grid, origin, spacing);
  // The explicit conversion gives both branches of the conditional one common pointer type.
  vtkSmartPointer<vtkImageData> output = dataType == VTK_UNIFORM_GRID
    ? vtkSmartPointer<vtkImageData>(vtkSmartPointer<vtkUniformGrid>::New())
    : vtkSmartPointer<vtkImageData>::New();
  int extent[6];
  this->OutputExtent(extent);
  // The origin must be moved before the spacing is scaled, as the shift is measured in input
  // spacing. With origin 0, spacing 0.5, First = 4 and Step = 3, the extent starts at 1, the
  // origin becomes (4 - 3) * 0.5 = 0.5 and the spacing 1.5. Output index 1 then lies at 2.0, the
  // position of input point 4.
  for (int a = 0; a < 3; ++a)
  {
    // Output index e lies at input index First + (e - extent start) * Step.
    origin[a] += (this->First[a] - extent[2 * a] * this->Step[a]) * spacing[a];
    spacing[a] *= this->Step[a];
  }
  output->SetExtent(extent);
  output->SetOrigin(origin);
  output->SetSpacing(spacing);
  return output;
}

bool XDMF2StructuredReader::ReadAttributes(xdmf2::XdmfGrid* grid, vtkDataSet* output)
{
  // Totals of the unsampled grid, since attributes are read whole before sampling. An axis with
  // one point still counts as one layer of cells: 5 x 4 x 1 points give 4 * 3 * 1 = 12 cells.
  vtkIdType points = 1;
  vtkIdType cells = 1;
  for (int a = 0; a < 3; ++a)
  {
    points *= this->Whole[a];
    cells *= std::max(this->Whole[a] - 1, 1);
  }
  for (int i = 0; i < grid->GetNumberOfAttributes(); ++i)
  {
    xdmf2::XdmfAttribute* attribute = grid->GetAttribute(i);
    const char* name = attribute ? attribute->GetName() : nullptr;
    // An unnamed attribute gets -1, which matches none of the centres below, so no selection is
    // asked about a null name.
    const int center = name ? attribute->GetAttributeCenter() : -1;
    // Point and cell arrays are sampled like the points; grid arrays are taken whole.
    vtkFieldData* target = nullptr;
    // Grid arrays keep this value: all their values become the components of a single tuple, which
    // limits them to nine.
    vtkIdType tuples = 1;
    bool sampled = false;
    if (center == XDMF_ATTRIBUTE_CENTER_NODE &&
      this->Domain->GetPointArraySelection()->ArrayIsEnabled(name))
    {
      target = output->GetPointData();
      tuples = points;
      sampled = true;
    }
    else if (center == XDMF_ATTRIBUTE_CENTER_CELL &&
      this->Domain->GetCellArraySelection()->ArrayIsEnabled(name))
    {
      target = output->GetCellData();
      tuples = cells;
      sampled = true;
    }
    else if (center == XDMF_ATTRIBUTE_CENTER_GRID)
    {
      // No selection is consulted for grid arrays, so a named one is read whatever the point and
      // cell statuses are.
      target = output->GetFieldData();
    }
    if (!target)
    {
      continue; // unnamed, switched off, or a centre the document does not use
    }
    vtkSmartPointer<vtkDataArray> array = this->ReadAttribute(attribute, tuples);
    if (!array)
    {
      return false;
    }
    if (sampled)
    {
      array = this->Gather(array, center == XDMF_ATTRIBUTE_CENTER_CELL);
    }
    // The name is set after sampling because Gather may return a new array, which does not carry
    // one.
    array->SetName(name);
    target->AddArray(array);
  }
  return true;
}

// Reads the attribute's first data element through a data item of its own, checking the size once
// as declared and once as read. The values are copied into a VTK array, so the result does not
// depend on the local item.
vtkSmartPointer<vtkDataArray> XDMF2StructuredReader::ReadAttribute(
  xdmf2::XdmfAttribute* attribute, vtkIdType tuples)
{
  const std::string name = Text(attribute->GetName());
  xdmf2::XdmfDOM* dom = attribute->GetDOM();
  XdmfXmlNode element = dom ? dom->FindDataElement(0, attribute->GetElement()) : nullptr;
  xdmf2::XdmfDataItem item;
  const char* entity =
    attribute->GetAttributeCenter() == XDMF_ATTRIBUTE_CENTER_CELL ? " cells" : " points";
  // Returns true when the count is refused, with the message already recorded. A count of 0, also
  // used when there is no data description, is refused too.
  const auto wrongCount = [&](XdmfInt64 count, const char* verb)
  {
    if (ValuesFitTuples(count, tuples))
    {
      return false;
    }
    this->Fail("attribute " + name + " " + verb + " " + std::to_string(count) + " values for " +
      std::to_string(tuples) + entity + " (at most " + std::to_string(MaximumComponents) +
      " components)");
    return true;
  };
  if (!element || item.SetDOM(dom) == XDMF_FAIL || item.SetElement(element) == XDMF_FAIL ||
    item.UpdateInformation() == XDMF_FAIL)
  {
    this->Fail("cannot read attribute " + name);
    return nullptr;
  }
  // The library allocates the declared size before it reads the values (or finds that their
  // file is missing), so the declaration is checked first.
  if (wrongCount(item.GetDataDesc() ? item.GetDataDesc()->GetNumberOfElements() : 0, "declares"))
  {
    return nullptr;
  }
  if (item.Update() == XDMF_FAIL || !item.GetArray(0))
  {
    this->Fail("cannot read attribute " + name);
    return nullptr;
  }
  xdmf2::XdmfArray* values = item.GetArray(0);
  const XdmfInt64 count = values->GetNumberOfElements();
  // The array actually read is checked again, as its size decides the copy. Past this point count
  // is an exact multiple of tuples, so the VTK array sized below is filled completely.
  if (wrongCount(count, "has"))
  {
    return nullptr;
  }
  vtkSmartPointer<vtkDataArray> array = NewArrayFor(values);
  array->SetNumberOfComponents(static_cast<int>(count / tuples));
  array->SetNumberOfTuples(tuples);
  CopyValues(values, array, count);
  return array;
}

// Lists the ids of the sampled points or cells in the whole grid, X fastest. For 5 x 4 x 1 points
// read whole with stride 2, Count is 3, 2, 1 and the point ids are 0, 2, 4, 10, 12, 14; the 4 x 3
// x 1 cells give ids 0 and 2.
void XDMF2StructuredReader::SampledIds(bool cells, vtkIdList* ids) const
{
  int size[3];
  int first[3];
  int count[3];
  for (int a = 0; a < 3; ++a)
  {
    // Output cell i along an axis is the input cell where its first point lies.
    size[a] = cells ? std::max(this->Whole[a] - 1, 1) : this->Whole[a];
    count[a] = cells ? std::max(this->Count[a] - 1, 1) : this->Count[a];
    // A sample that starts on the last point of an axis has no cell beginning there, so it takes
    // the last cell instead: with 5 points and First = 4, cell 3 is used.
    first[a] = std::min(this->First[a], size[a] - 1);
  }
  ids->SetNumberOfIds(static_cast<vtkIdType>(count[0]) * count[1] * count[2]);
  // The pointer is taken after the list is sized, and the loops below write exactly that many ids.
  vtkIdType* next = ids->GetPointer(0);
  for (int k = 0; k < count[2]; ++k)
  {
    // Widening to vtkIdType keeps the id arithmetic from overflowing int on large grids.
    const vtkIdType z = first[2] + static_cast<vtkIdType>(k) * this->Step[2];
    for (int j = 0; j < count[1]; ++j)
    {
      const vtkIdType y = first[1] + static_cast<vtkIdType>(j) * this->Step[1];
      for (int i = 0; i < count[0]; ++i)
      {
        const vtkIdType x = first[0] + static_cast<vtkIdType>(i) * this->Step[0];
        *next++ = (z * size[1] + y) * size[0] + x;
      }
    }
  }
}

// Returns the input array itself when nothing is left out, otherwise a new array of the same type
// and component count holding the selected tuples.
vtkSmartPointer<vtkDataArray> XDMF2StructuredReader::Gather(vtkDataArray* whole, bool cells)
{
  bool everything = true;
  for (int a = 0; a < 3; ++a)
  {
    // Count equals Whole only if the axis is taken from its first to its last point without
    // skipping, so the point counts settle the question for cells as well.
    everything = everything && this->Count[a] == this->Whole[a];
  }
  if (everything)
  {
    return whole;
  }
  vtkNew<vtkIdList> list;
  this->SampledIds(cells, list);
  vtkSmartPointer<vtkDataArray> sampled;
  // NewInstance hands over a reference that the caller owns; TakeReference adopts it, where a
  // plain assignment would add another and leak the array.
  sampled.TakeReference(whole->NewInstance());
  sampled->SetNumberOfComponents(whole->GetNumberOfComponents());
  sampled->SetNumberOfTuples(list->GetNumberOfIds());
  // GetTuples expects a destination that already has the matching component count and size, hence
  // the two calls before it.
  whole->GetTuples(list, sampled);
  return sampled;
}
