/*
 * Reads HDF5 datasets into VTK arrays, from disk on request or from values loaded earlier.
 * ReadWholeDataset first asks the read-ahead store, if there is one, and otherwise goes through
 * ReadValues, which ReadDatasetSelection uses directly. ReadValues takes its file from the
 * HDF5Files cache and checks extent and tuple count before it allocates. HDF5Prereads::Read fills
 * buffers within a byte budget, and Take gives a matching one away to a new array. A request that
 * cannot be met yields nullptr, so the caller can go another way; a failed array allocation in
 * ReadValues throws.
 */
#include "hdf5reads.h"

#include "outputsize.h"

#include "vtkDataArray.h"
#include "vtkType.h"
#include "vtksys/SystemTools.hxx"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
/// The native HDF5 type of a VTK numeric type; negative for others.
hid_t NativeType(int vtkType)
{
  // These ids belong to the HDF5 library, so callers must not close them. VTK_ID_TYPE has no case
  // of its own and gets -1.
  switch (vtkType)
  {
    case VTK_CHAR:
      return H5T_NATIVE_CHAR;
    case VTK_SIGNED_CHAR:
      return H5T_NATIVE_SCHAR;
    case VTK_UNSIGNED_CHAR:
      return H5T_NATIVE_UCHAR;
    case VTK_SHORT:
      return H5T_NATIVE_SHORT;
    case VTK_UNSIGNED_SHORT:
      return H5T_NATIVE_USHORT;
    case VTK_INT:
      return H5T_NATIVE_INT;
    case VTK_UNSIGNED_INT:
      return H5T_NATIVE_UINT;
    case VTK_LONG:
      return H5T_NATIVE_LONG;
    case VTK_UNSIGNED_LONG:
      return H5T_NATIVE_ULONG;
    case VTK_LONG_LONG:
      return H5T_NATIVE_LLONG;
    case VTK_UNSIGNED_LONG_LONG:
      return H5T_NATIVE_ULLONG;
    case VTK_FLOAT:
      return H5T_NATIVE_FLOAT;
    case VTK_DOUBLE:
      return H5T_NATIVE_DOUBLE;
    default:
      return -1;
  }
}

/// Closes an HDF5 object with its own close call when it goes out of scope.
class Closing
{
public:
  Closing(hid_t id, herr_t (*close)(hid_t))
    : Id(id)
    , Close(close)
  {
  }
  ~Closing()
  {
    // A negative id is a failed open with nothing to close, so the result of an HDF5 call can be
    // wrapped before it is checked.
    if (this->Id >= 0)
    {
      this->Close(this->Id);
    }
  }
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;

  hid_t Id;

private:
  herr_t (*Close)(hid_t);
};

/// The extent of a simple dataspace, slowest first; empty when it has none.
std::vector<hsize_t> ExtentOf(hid_t space)
{
  // A failed dataspace and a scalar one (rank 0) both end as an empty extent, which ValuesOf
  // counts as 0 values; such datasets are therefore refused by the readers below.
  const int rank = space < 0 ? -1 : H5Sget_simple_extent_ndims(space);
  std::vector<hsize_t> sizes(static_cast<std::size_t>(rank > 0 ? rank : 0));
  if (rank < 1 || H5Sget_simple_extent_dims(space, sizes.data(), nullptr) != rank)
  {
    sizes.clear();
  }
  return sizes;
}

/// Number of values of an extent (0 when it is empty or too large to count).
std::uint64_t ValuesOf(const std::vector<hsize_t>& extent)
{
  // An extent of {3, 4} gives 12. An empty extent has to start from 0, since the empty product
  // would otherwise count as one value.
  std::uint64_t values = extent.empty() ? 0 : 1;
  for (hsize_t size : extent)
  {
    if (!korva::MultiplyChecked(values, size, values))
    {
      return 0;
    }
  }
  return values;
}

bool SameExtent(const std::vector<hsize_t>& extent, const std::vector<unsigned int>& expected)
{
  // The form of std::equal with both ends also compares the ranks: {6} does not match {2, 3},
  // though both hold six values.
  return std::equal(extent.begin(), extent.end(), expected.begin(), expected.end(),
    [](hsize_t a, unsigned int b) { return a == b; });
}

/// The number of tuples of that many values, when they make whole tuples an array can hold;
/// -1 otherwise.
vtkIdType TuplesOf(std::uint64_t values, int components)
{
  const auto width = static_cast<std::uint64_t>(components);
  // With 3 components, 12 values make 4 tuples and 10 values give -1. Components are tested first
  // because the later terms divide by width.
  if (components < 1 || values == 0 || values % width != 0 ||
    values / width > static_cast<std::uint64_t>(VTK_ID_MAX))
  {
    return -1;
  }
  return static_cast<vtkIdType>(values / width);
}

/// The VTK types values read ahead may take: those the XDMF library gives its arrays.
const int ReadAheadTypes[] = { VTK_CHAR, VTK_SHORT, VTK_INT, VTK_LONG, VTK_FLOAT, VTK_DOUBLE,
  VTK_UNSIGNED_CHAR, VTK_UNSIGNED_SHORT, VTK_UNSIGNED_INT };

/// The VTK type whose native HDF5 type the dataset's values have; -1 when there is none.
int NativeVTKType(hid_t set)
{
  const Closing fileType(H5Dget_type(set), H5Tclose);
  const H5T_class_t kind = fileType.Id < 0 ? H5T_NO_CLASS : H5Tget_class(fileType.Id);
  if (kind != H5T_INTEGER && kind != H5T_FLOAT)
  {
    return -1;
  }
  const Closing native(H5Tget_native_type(fileType.Id, H5T_DIR_ASCEND), H5Tclose);
  // Where two C types have the same size and sign, as int and long do on 64-bit Windows, the
  // earlier entry of the list wins. A Take that asks for the other type then finds no match, and
  // the dataset is read from disk.
  for (int type : ReadAheadTypes)
  {
    if (native.Id >= 0 && H5Tequal(native.Id, NativeType(type)) > 0)
    {
      return type;
    }
  }
  return -1;
}
}

namespace korva
{
HDF5Files::~HDF5Files()
{
  for (const auto& file : this->Files)
  {
    if (file.second >= 0)
    {
      H5Fclose(file.second);
    }
  }
}

const std::string& HDF5Files::RealPath(const std::string& path)
{
  auto found = this->RealPaths.find(path);
  if (found == this->RealPaths.end())
  {
    found = this->RealPaths.emplace(path, vtksys::SystemTools::GetRealPath(path)).first;
  }
  // References into a std::map stay valid when other paths are added later, so the caller may hold
  // this one as long as the HDF5Files lives.
  return found->second;
}

hid_t HDF5Files::Open(const std::string& path)
{
  auto found = this->Files.find(path);
  if (found == this->Files.end())
  {
    // The result is stored even when negative, so a file that failed to open is not tried again by
    // this object.
    const HDF5ErrorsSilenced quiet;
    found = this->Files.emplace(path, H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)).first;
  }
  return found->second;
}

HDF5ErrorsSilenced::HDF5ErrorsSilenced()
{
  // The handler in force is saved and put back by the destructor, so nested silencers work as long
  // as they end in reverse order, as locals do.
  H5Eget_auto2(H5E_DEFAULT, &this->SavedHandler, &this->SavedData);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

HDF5ErrorsSilenced::~HDF5ErrorsSilenced()
{
  H5Eset_auto2(H5E_DEFAULT, this->SavedHandler, this->SavedData);
}

struct HDF5Prereads::Values
{
  int VTKType = -1;
  std::vector<hsize_t> Extent;
  // The memory comes from malloc because Take passes it to a VTK array that releases it with free.
  std::unique_ptr<void, decltype(&std::free)> Data{ nullptr, &std::free };
};

// The default budget of 64 MiB allows 4 MiB for one dataset.
HDF5Prereads::HDF5Prereads(std::size_t budget)
  : Left(budget)
  , Largest(budget / 16)
{
}

HDF5Prereads::~HDF5Prereads() = default;

void HDF5Prereads::Read(const std::string& realPath, const std::string& dataset, hid_t set)
{
  if (this->Entries.count({ realPath, dataset }))
  {
    return; // named by several items: read once, handed out once
  }
  const HDF5ErrorsSilenced quiet;
  const int type = NativeVTKType(set);
  const Closing space(H5Dget_space(set), H5Sclose);
  Values values;
  values.Extent = ExtentOf(space.Id);
  const std::uint64_t count = ValuesOf(values.Extent);
  std::uint64_t bytes = 0;
  // The type is tested before its size is asked for. A count of 0, from an empty, scalar or
  // uncountable extent, ends in bytes == 0 and is refused here.
  if (type < 0 ||
    !MultiplyChecked(
      count, static_cast<std::uint64_t>(vtkDataArray::GetDataTypeSize(type)), bytes) ||
    bytes == 0 || bytes > this->Largest || bytes > this->Left)
  {
    return;
  }
  values.VTKType = type;
  values.Data.reset(std::malloc(static_cast<std::size_t>(bytes)));
  if (!values.Data ||
    H5Dread(set, NativeType(type), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.Data.get()) < 0)
  {
    return;
  }
  // The budget is charged only after a successful read, and Take does not give it back: it limits
  // all that is ever read ahead, not what is held at one time.
  this->Left -= static_cast<std::size_t>(bytes);
  this->Entries[{ realPath, dataset }] = std::move(values);
}

vtkSmartPointer<vtkDataArray> HDF5Prereads::Take(const std::string& realPath,
  const std::string& dataset, const std::vector<unsigned int>& extent, int vtkType, int components)
{
  const auto found = this->Entries.find({ realPath, dataset });
  // A mismatch leaves the entry in place, so a later request with the right type and extent can
  // still have it.
  if (found == this->Entries.end() || found->second.VTKType != vtkType ||
    !SameExtent(found->second.Extent, extent))
  {
    return nullptr;
  }
  const std::uint64_t values = ValuesOf(found->second.Extent);
  const vtkIdType tuples = TuplesOf(values, components);
  if (tuples < 0)
  {
    return nullptr;
  }
  vtkSmartPointer<vtkDataArray> array =
    vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(vtkType));
  array->SetNumberOfComponents(components);
  // The size is given in values, not tuples. The 0 makes the array the owner of the buffer, and
  // release() keeps the entry from freeing it as well when it is erased.
  array->SetVoidArray(found->second.Data.release(), static_cast<vtkIdType>(values), 0,
    vtkAbstractArray::VTK_DATA_ARRAY_FREE);
  this->Entries.erase(found);
  return array;
}
}

namespace korva
{
std::uint64_t SelectedValues(const std::vector<hsize_t>& extent, const DatasetSelection& selection)
{
  const std::size_t rank = extent.size();
  if (selection.Start.size() != rank || selection.Stride.size() != rank ||
    selection.Count.size() != rank)
  {
    return 0;
  }
  std::vector<hsize_t> counts;
  for (std::size_t a = 0; a < rank; ++a)
  {
    const std::uint64_t count = selection.Count[a];
    const std::uint64_t stride = count > 1 ? selection.Stride[a] : 1;
    std::uint64_t last = 0;
    // For an extent of 10, start 1, stride 3 and count 3 the last offset is 6, below the 9 values
    // left, so indices 1, 4 and 7 are taken; a count of 4 reaches offset 9 and is refused. The
    // start is compared before the subtraction, which would wrap around if it lay beyond the
    // extent.
    if (count == 0 || stride == 0 || !korva::MultiplyChecked(count - 1, stride, last) ||
      selection.Start[a] >= extent[a] || last >= extent[a] - selection.Start[a])
    {
      return 0;
    }
    counts.push_back(static_cast<hsize_t>(count));
  }
  return ValuesOf(counts);
}
}

namespace
{
/// The dataset's values, or those of the selection, as a new array; nullptr as ReadWholeDataset.
vtkSmartPointer<vtkDataArray> ReadValues(korva::HDF5Files& files, const std::string& path,
  const std::string& dataset, const std::vector<unsigned int>& extent, int vtkType, int components,
  const korva::DatasetSelection* selection)
{
  const hid_t memoryType = NativeType(vtkType);
  const hid_t file = files.Open(path);
  if (memoryType < 0 || file < 0)
  {
    return nullptr;
  }
  // Declared before the Closing objects, so it is destroyed after them and their close calls are
  // silent too.
  const korva::HDF5ErrorsSilenced quiet;
  const Closing set(H5Dopen2(file, dataset.c_str(), H5P_DEFAULT), H5Dclose);
  if (set.Id < 0)
  {
    return nullptr;
  }
  const Closing space(H5Dget_space(set.Id), H5Sclose);
  const std::vector<hsize_t> stored = ExtentOf(space.Id);
  // A differing extent counts as 0 values, which TuplesOf turns into -1, so it leaves by the same
  // return as an empty dataset.
  const std::uint64_t values = !SameExtent(stored, extent) ? 0
    : selection                                            ? SelectedValues(stored, *selection)
                                                           : ValuesOf(stored);
  const vtkIdType tuples = TuplesOf(values, components);
  if (tuples < 0)
  {
    return nullptr;
  }
  hid_t memorySpace = H5S_ALL;
  // HDF5 wants as many elements selected in memory as in the file. The flat memory space of that
  // count packs the selected values without gaps, in the file's order.
  if (selection)
  {
    const hsize_t count = static_cast<hsize_t>(values);
    memorySpace = H5Screate_simple(1, &count, nullptr);
    if (memorySpace < 0 ||
      H5Sselect_hyperslab(space.Id, H5S_SELECT_SET, selection->Start.data(),
        selection->Stride.data(), selection->Count.data(), nullptr) < 0)
    {
      if (memorySpace >= 0)
      {
        H5Sclose(memorySpace);
      }
      return nullptr;
    }
  }
  // H5S_ALL is a constant and not an opened dataspace, so -1 is passed to make Closing skip it.
  const Closing memory(memorySpace == H5S_ALL ? -1 : memorySpace, H5Sclose);
  vtkSmartPointer<vtkDataArray> array =
    vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(vtkType));
  array->SetNumberOfComponents(components);
  korva::AllocateTuples(array, tuples);
  // This must come before the read: H5Dread writes all the values through the raw pointer and
  // cannot tell that the array is shorter.
  if (array->GetNumberOfTuples() != tuples)
  {
    throw std::bad_alloc();
  }
  // HDF5 converts from the stored type to memoryType during the read. The hyperslab was set on
  // space itself, so the same object now serves as the file selection.
  if (H5Dread(set.Id, memoryType, memorySpace, selection ? space.Id : H5S_ALL, H5P_DEFAULT,
        array->GetVoidPointer(0)) < 0)
  {
    return nullptr;
  }
  return array;
}
}

namespace korva
{
vtkSmartPointer<vtkDataArray> ReadWholeDataset(HDF5Files& files, const std::string& path,
  const std::string& dataset, const std::vector<unsigned int>& extent, int vtkType, int components)
{
  if (files.ReadAhead)
  {
    vtkSmartPointer<vtkDataArray> array =
      files.ReadAhead->Take(files.RealPath(path), dataset, extent, vtkType, components);
    // No match is not a failure: the dataset may have been too large to read ahead, already handed
    // out or kept in another type, so the ordinary read follows.
    if (array)
    {
      return array;
    }
  }
  return ReadValues(files, path, dataset, extent, vtkType, components, nullptr);
}

vtkSmartPointer<vtkDataArray> ReadDatasetSelection(HDF5Files& files, const std::string& path,
  const std::string& dataset, const std::vector<unsigned int>& extent,
  const DatasetSelection& selection, int vtkType, int components)
{
  return ReadValues(files, path, dataset, extent, vtkType, components, &selection);
}
}
