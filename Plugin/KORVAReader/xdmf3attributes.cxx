#include "xdmf3attributes.h"

#include "hdf5reads.h"
#include "outputsize.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkFieldData.h"
#include "vtkPointData.h"
#include "vtkXdmf3ArraySelection.h"
#include "vtkXdmf3DataSet.h"

// clang-format off
#include "vtk_xdmf3.h"
#include VTKXDMF3_HEADER(XdmfAttribute.hpp)
#include VTKXDMF3_HEADER(XdmfAttributeCenter.hpp)
#include VTKXDMF3_HEADER(XdmfAttributeType.hpp)
#include VTKXDMF3_HEADER(XdmfGrid.hpp)
#include VTKXDMF3_HEADER(core/XdmfArrayType.hpp)
#include VTKXDMF3_HEADER(core/XdmfFunction.hpp)
#include VTKXDMF3_HEADER(core/XdmfHDF5Controller.hpp)
#include VTKXDMF3_HEADER(core/XdmfSubset.hpp)
// clang-format on

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/// The VTK type the library gives an array of that Xdmf type; -1 when it gives none here.
int VTKTypeOf(const boost::shared_ptr<const XdmfArrayType>& type)
{
  // Functions rather than values, since the library hands out each type as a shared object through
  // a call. The 64-bit integer maps to whichever VTK type has 8 bytes: long where long has that
  // size, long long where it has 4, as on Windows.
  const struct
  {
    boost::shared_ptr<const XdmfArrayType> (*Xdmf)();
    int VTK;
  } types[] = {
    { XdmfArrayType::Int8, VTK_CHAR },
    { XdmfArrayType::Int16, VTK_SHORT },
    { XdmfArrayType::Int32, VTK_INT },
    { XdmfArrayType::Int64, VTK_SIZEOF_LONG == 8 ? VTK_LONG : VTK_LONG_LONG },
    { XdmfArrayType::Float32, VTK_FLOAT },
    { XdmfArrayType::Float64, VTK_DOUBLE },
    { XdmfArrayType::UInt8, VTK_UNSIGNED_CHAR },
    { XdmfArrayType::UInt16, VTK_UNSIGNED_SHORT },
    { XdmfArrayType::UInt32, VTK_UNSIGNED_INT },
  };
  for (const auto& entry : types)
  {
    // Compares pointers, which works because each of these functions returns the same shared
    // object every time.
    if (type == entry.Xdmf())
    {
      return entry.VTK;
    }
  }
  return -1;
}

/// The one HDF5 controller of an unread array whose whole dataset it reads; nullptr otherwise.
XdmfHDF5Controller* WholeDatasetController(XdmfArray* array)
{
  // Values already in memory may no longer match the file, and with several controllers the array
  // is pieced together from several sources, so neither is read directly.
  if (array->isInitialized() || array->getReadMode() != XdmfArray::Controller ||
    array->getNumberHeavyDataControllers() != 1)
  {
    return nullptr;
  }
  // The array keeps ownership: the pointer returned is valid only while the array holds this
  // controller. A nonzero array offset would place the values further on in the array, and
  // dimensions that differ from the dataspace's mean that only a part is selected.
  auto* controller = dynamic_cast<XdmfHDF5Controller*>(array->getHeavyDataController(0).get());
  // Other controllers derived from it (shared memory) read elsewhere.
  if (!controller || controller->getName() != "HDF" || controller->getArrayOffset() != 0 ||
    controller->getDimensions() != controller->getDataspaceDimensions())
  {
    return nullptr;
  }
  for (unsigned int start : controller->getStart())
  {
    if (start != 0)
    {
      return nullptr;
    }
  }
  for (unsigned int stride : controller->getStride())
  {
    if (stride != 1)
    {
      return nullptr;
    }
  }
  return controller;
}

/// The attribute's values as a new array of that many components.
vtkSmartPointer<vtkDataArray> ReadAttribute(XdmfAttribute* attribute, const std::string& name,
  unsigned int components, korva::HDF5Files& files)
{
  // Zero components occur when there are fewer values than points or cells, such as 50 values for
  // 100 cells (50 / 100 = 0); the direct read is then not tried.
  XdmfHDF5Controller* controller = components > 0 ? WholeDatasetController(attribute) : nullptr;
  const int type = controller ? VTKTypeOf(attribute->getArrayType()) : -1;
  vtkSmartPointer<vtkDataArray> array;
  if (type >= 0)
  {
    array = korva::ReadWholeDataset(files, controller->getFilePath(), controller->getDataSetPath(),
      controller->getDataspaceDimensions(), type, static_cast<int>(components));
  }
  // Reached for an unsuitable layout or type, and also when the direct read was tried but gave
  // nothing.
  if (!array)
  {
    // Take adopts the reference that the conversion returns; an ordinary assignment would add a
    // second one and leak the array.
    array = vtkSmartPointer<vtkDataArray>::Take(
      vtkXdmf3DataSet::XdmfToVTKArray(attribute, name, components));
  }
  if (array)
  {
    // The direct read is not told the name, so it is set here for both ways.
    array->SetName(name.c_str());
  }
  return array;
}

/// The selection of a HyperSlab item over its source array.
korva::DatasetSelection SelectionOf(XdmfSubset* subset)
{
  korva::DatasetSelection selection;
  for (unsigned int start : subset->getStart())
  {
    selection.Start.push_back(start);
  }
  for (unsigned int stride : subset->getStride())
  {
    selection.Stride.push_back(stride);
  }
  for (unsigned int count : subset->getDimensions())
  {
    selection.Count.push_back(count);
  }
  return selection;
}

std::vector<hsize_t> ExtentOf(XdmfArray* array)
{
  std::vector<hsize_t> extent;
  for (unsigned int size : array->getDimensions())
  {
    extent.push_back(size);
  }
  return extent;
}

std::string Listed(const std::vector<hsize_t>& values)
{
  std::ostringstream text;
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    text << (i ? " " : "") << values[i];
  }
  return text.str();
}

/// A Function's expression as the file writes it: the library names its variables Val0, Val1.
std::string AsWritten(std::string expression)
{
  for (std::size_t at = expression.find("Val"); at != std::string::npos;
       at = expression.find("Val", at + 1))
  {
    expression.replace(at, 3, "$");
  }
  return expression;
}

/// The HyperSlab item an attribute's values are selected by; null, with the reason in problem,
/// when they are computed otherwise (a Function) or the selection leaves its source.
XdmfSubset* HyperslabOf(XdmfAttribute* attribute, std::string& problem)
{
  const boost::shared_ptr<XdmfArrayReference> reference = attribute->getReference();
  if (auto function = boost::dynamic_pointer_cast<XdmfFunction>(reference))
  {
    problem = "its values are a Function (\"" + AsWritten(function->getExpression()) +
      "\"), which this reader does not evaluate";
    return nullptr;
  }
  auto* subset = dynamic_cast<XdmfSubset*>(reference.get());
  XdmfArray* source = subset ? subset->getReferenceArray().get() : nullptr;
  if (!source)
  {
    problem = "its values are computed by a data item this reader does not know";
    return nullptr;
  }
  const korva::DatasetSelection selection = SelectionOf(subset);
  const std::vector<hsize_t> extent = ExtentOf(source);
  if (korva::SelectedValues(extent, selection) == 0)
  {
    problem = "its HyperSlab (start " + Listed(selection.Start) + ", stride " +
      Listed(selection.Stride) + ", count " + Listed(selection.Count) +
      ") does not lie inside its source of extent " + Listed(extent);
    return nullptr;
  }
  return subset;
}

/// The values a HyperSlab item selects, as a new array of that many components: straight from
/// HDF5 when its source is a whole dataset, else from the source read whole. The library's own
/// selection takes the first start and count for the fastest axis, not the slowest as the
/// format (and HDF5) has them.
vtkSmartPointer<vtkDataArray> ReadHyperslab(
  XdmfSubset* subset, const std::string& name, unsigned int components, korva::HDF5Files& files)
{
  XdmfArray* source = subset->getReferenceArray().get();
  const korva::DatasetSelection selection = SelectionOf(subset);
  XdmfHDF5Controller* controller = WholeDatasetController(source);
  const int type = controller ? VTKTypeOf(source->getArrayType()) : -1;
  vtkSmartPointer<vtkDataArray> array;
  if (type >= 0)
  {
    array =
      korva::ReadDatasetSelection(files, controller->getFilePath(), controller->getDataSetPath(),
        controller->getDataspaceDimensions(), selection, type, static_cast<int>(components));
  }
  if (array)
  {
    return array;
  }
  const std::vector<hsize_t> extent = ExtentOf(source);
  const auto whole =
    vtkSmartPointer<vtkDataArray>::Take(vtkXdmf3DataSet::XdmfToVTKArray(source, name, 1));
  const std::uint64_t values = korva::SelectedValues(extent, selection);
  std::uint64_t held = 1;
  for (hsize_t size : extent)
  {
    if (!korva::MultiplyChecked(held, size, held))
    {
      return nullptr;
    }
  }
  // The selection's indices reach into the whole extent, which the values must fill.
  if (!whole || static_cast<std::uint64_t>(whole->GetNumberOfValues()) < held || components == 0 ||
    values % components != 0)
  {
    return nullptr;
  }
  array = vtkSmartPointer<vtkDataArray>::Take(whole->NewInstance());
  array->SetNumberOfComponents(static_cast<int>(components));
  array->SetNumberOfTuples(static_cast<vtkIdType>(values / components));
  // Walk the selected indices, the last (fastest) axis first.
  const std::size_t rank = extent.size();
  std::vector<hsize_t> index(rank, 0);
  for (std::uint64_t k = 0; k < values; ++k)
  {
    std::uint64_t flat = 0;
    for (std::size_t a = 0; a < rank; ++a)
    {
      flat = flat * extent[a] + selection.Start[a] + index[a] * selection.Stride[a];
    }
    array->SetComponent(static_cast<vtkIdType>(k / components), static_cast<int>(k % components),
      whole->GetComponent(static_cast<vtkIdType>(flat), 0));
    for (std::size_t a = rank; a-- > 0;)
    {
      if (++index[a] < selection.Count[a])
      {
        break;
      }
      index[a] = 0;
    }
  }
  return array;
}

/// Makes the array the data's active one of the attribute's type when there is none yet.
void SetActive(
  vtkFieldData* data, vtkDataArray* array, XdmfAttribute* attribute, unsigned int components)
{
  // Grid-centered attributes go to plain field data, which has no active arrays: the cast gives
  // null and nothing is done.
  auto* attributes = vtkDataSetAttributes::SafeDownCast(data);
  if (!attributes)
  {
    return;
  }
  // Type and component count must both fit: a Vector attribute with 2 components stays an ordinary
  // array. The first fitting attribute wins, as later ones find the slot taken.
  const boost::shared_ptr<const XdmfAttributeType> type = attribute->getType();
  if (type == XdmfAttributeType::Scalar() && components == 1 && !attributes->GetScalars())
  {
    attributes->SetScalars(array);
  }
  else if (type == XdmfAttributeType::Vector() && components == 3 && !attributes->GetVectors())
  {
    attributes->SetVectors(array);
  }
  else if (type == XdmfAttributeType::Tensor() && components == 9 && !attributes->GetTensors())
  {
    attributes->SetTensors(array);
  }
  else if (type == XdmfAttributeType::GlobalId() && components == 1 && !attributes->GetGlobalIds())
  {
    attributes->SetGlobalIds(array);
  }
}

// A single such attribute is enough to hand the whole grid, ordinary attributes included, to the
// library.
bool HasFiniteElementFunctions(XdmfGrid* grid)
{
  for (unsigned int a = 0; a < grid->getNumberAttributes(); ++a)
  {
    if (grid->getAttribute(a)->getItemType() == "FiniteElementFunction")
    {
      return true;
    }
  }
  return false;
}
}

namespace korva
{
void ReadXdmf3Attributes(vtkXdmf3ArraySelection* fieldArrays, vtkXdmf3ArraySelection* cellArrays,
  vtkXdmf3ArraySelection* pointArrays, XdmfGrid* grid, vtkDataSet* dataSet, HDF5Files& files,
  std::vector<std::string>& leftOut)
{
  if (HasFiniteElementFunctions(grid))
  {
    // Those make cells of their own: the library does the whole grid.
    vtkXdmf3DataSet::XdmfToVTKAttributes(fieldArrays, cellArrays, pointArrays, grid, dataSet);
    return;
  }
  const auto cells = static_cast<std::uint64_t>(dataSet->GetNumberOfCells());
  const auto points = static_cast<std::uint64_t>(dataSet->GetNumberOfPoints());
  for (unsigned int a = 0; a < grid->getNumberAttributes(); ++a)
  {
    const boost::shared_ptr<XdmfAttribute> attribute = grid->getAttribute(a);
    const std::string name = attribute->getName();
    const boost::shared_ptr<const XdmfAttributeCenter> center = attribute->getCenter();
    vtkFieldData* data = nullptr;
    std::uint64_t tuples = 0;
    if (name.empty())
    {
      continue;
    }
    if (center == XdmfAttributeCenter::Grid() && fieldArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetFieldData();
    }
    else if (center == XdmfAttributeCenter::Cell() && cells > 0 &&
      cellArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetCellData();
      tuples = cells;
    }
    else if (center == XdmfAttributeCenter::Node() && points > 0 &&
      pointArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetPointData();
      tuples = points;
    }
    if (!data)
    {
      continue;
    }
    // Values selected from another array (HyperSlab) or computed (Function) are not read yet.
    XdmfSubset* hyperslab = nullptr;
    if (attribute->getReadMode() == XdmfArray::Reference && !attribute->isInitialized())
    {
      std::string problem;
      hyperslab = HyperslabOf(attribute.get(), problem);
      if (!hyperslab)
      {
        leftOut.push_back("attribute \"" + name + "\": " + problem);
        continue;
      }
    }
    const std::vector<unsigned int> dims =
      hyperslab ? hyperslab->getDimensions() : attribute->getDimensions();
    if (dims.empty())
    {
      continue;
    }
    std::uint64_t values = 1;
    for (unsigned int size : dims)
    {
      values *= size;
    }
    const std::uint64_t components = tuples > 0 ? values / tuples : dims.back();
    if (tuples > 0 && (components == 0 || values % tuples != 0))
    {
      // The library would divide by no components, or read a stranger's values.
      throw std::runtime_error("attribute " + name + " of grid " + grid->getName() + " holds " +
        std::to_string(values) + " values, not a whole number per each of its grid's " +
        std::to_string(tuples) + (center == XdmfAttributeCenter::Cell() ? " cells" : " points"));
    }
    const auto width = static_cast<unsigned int>(components);
    vtkSmartPointer<vtkDataArray> array = hyperslab
      ? ReadHyperslab(hyperslab, name, width, files)
      : ReadAttribute(attribute.get(), name, width, files);
    if (array)
    {
      array->SetName(name.c_str());
      data->AddArray(array);
      SetActive(data, array, attribute.get(), width);
    }
  }
}
}
