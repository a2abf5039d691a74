#include "xdmf3attributes.h"

#include "hdf5reads.h"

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
#include VTKXDMF3_HEADER(core/XdmfHDF5Controller.hpp)
// clang-format on

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/// The VTK type the library gives an array of that Xdmf type; -1 when it gives none here.
int VTKTypeOf(const boost::shared_ptr<const XdmfArrayType>& type)
{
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
  if (array->isInitialized() || array->getReadMode() != XdmfArray::Controller ||
    array->getNumberHeavyDataControllers() != 1)
  {
    return nullptr;
  }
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
  XdmfHDF5Controller* controller = components > 0 ? WholeDatasetController(attribute) : nullptr;
  const int type = controller ? VTKTypeOf(attribute->getArrayType()) : -1;
  vtkSmartPointer<vtkDataArray> array;
  if (type >= 0)
  {
    array = korva::ReadWholeDataset(files, controller->getFilePath(), controller->getDataSetPath(),
      controller->getDataspaceDimensions(), type, static_cast<int>(components));
  }
  if (!array)
  {
    array = vtkSmartPointer<vtkDataArray>::Take(
      vtkXdmf3DataSet::XdmfToVTKArray(attribute, name, components));
  }
  if (array)
  {
    array->SetName(name.c_str());
  }
  return array;
}

/// Makes the array the data's active one of the attribute's type when there is none yet.
void SetActive(
  vtkFieldData* data, vtkDataArray* array, XdmfAttribute* attribute, unsigned int components)
{
  auto* attributes = vtkDataSetAttributes::SafeDownCast(data);
  if (!attributes)
  {
    return;
  }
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
  vtkXdmf3ArraySelection* pointArrays, XdmfGrid* grid, vtkDataSet* dataSet, HDF5Files& files)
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
    const std::vector<unsigned int> dims = attribute->getDimensions();
    if (name.empty() || dims.empty())
    {
      continue;
    }
    std::uint64_t values = 1;
    for (unsigned int size : dims)
    {
      values *= size;
    }
    const boost::shared_ptr<const XdmfAttributeCenter> center = attribute->getCenter();
    vtkFieldData* data = nullptr;
    std::uint64_t components = 0;
    if (center == XdmfAttributeCenter::Grid() && fieldArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetFieldData();
      components = dims.back();
    }
    else if (center == XdmfAttributeCenter::Cell() && cells > 0 &&
      cellArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetCellData();
      components = values / cells;
    }
    else if (center == XdmfAttributeCenter::Node() && points > 0 &&
      pointArrays->ArrayIsEnabled(name.c_str()))
    {
      data = dataSet->GetPointData();
      components = values / points;
    }
    if (!data)
    {
      continue;
    }
    const std::uint64_t count = center == XdmfAttributeCenter::Cell() ? cells : points;
    if (center != XdmfAttributeCenter::Grid() && (components == 0 || values % count != 0))
    {
      // The library would divide by no components, or read a stranger's values.
      throw std::runtime_error("attribute " + name + " of grid " + grid->getName() + " holds " +
        std::to_string(values) + " values, not a whole number per each of its grid's " +
        std::to_string(count) + (center == XdmfAttributeCenter::Cell() ? " cells" : " points"));
    }
    const auto width = static_cast<unsigned int>(components);
    vtkSmartPointer<vtkDataArray> array = ReadAttribute(attribute.get(), name, width, files);
    if (array)
    {
      data->AddArray(array);
      SetActive(data, array, attribute.get(), width);
    }
  }
}
}
