/**
 * Plain HDF5 reads beside the XDMF library's.
 *
 * The library reads a data item through one controller object per item, which
 * opens the file, looks the dataset up, makes a whole array of its own and
 * copies it into VTK; for the hundreds of small mode functions of a KORVA file
 * that costs more than the parse. A whole dataset is read here straight into
 * the VTK array, with each file opened once for a run of reads. Anything else
 * (a selection, several locations, a dataset of another extent) is left to the
 * library, which reads it, or reports it, as it always did.
 *
 * Small datasets can also be read ahead, while the library parses the file
 * (HDF5Prereads): the checks before the parse open every dataset anyway, and
 * the mode functions of a KORVA file are small and many.
 */

#ifndef hdf5reads_h
#define hdf5reads_h

#include "vtkSmartPointer.h"
#include "vtk_hdf5.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class vtkDataArray;

namespace korva
{
class HDF5Prereads;

/// HDF5 files opened once for a run of reads, and closed together at its end. A file that
/// does not open is remembered as such.
class HDF5Files
{
public:
  HDF5Files() = default;
  ~HDF5Files();
  HDF5Files(const HDF5Files&) = delete;
  HDF5Files& operator=(const HDF5Files&) = delete;

  /// The open file of that full path, read-only; negative when it does not open.
  hid_t Open(const std::string& path);
  /// The path with links resolved, as datasets read ahead are known by it.
  const std::string& RealPath(const std::string& path);

  /// Datasets read ahead, handed out before a dataset is read again; may be null.
  std::shared_ptr<HDF5Prereads> ReadAhead;

private:
  std::map<std::string, hid_t> Files;
  std::map<std::string, std::string> RealPaths;
};

/// Whole small datasets read ahead of their use, known by the real path of their file and
/// their dataset path; each is handed out once, as the array of its values.
class HDF5Prereads
{
public:
  /// At most that many bytes in all, and a sixteenth of it for one dataset.
  explicit HDF5Prereads(std::size_t budget = std::size_t(64) << 20);
  ~HDF5Prereads();
  HDF5Prereads(const HDF5Prereads&) = delete;
  HDF5Prereads& operator=(const HDF5Prereads&) = delete;

  /// Reads the open dataset, in the native type of its values, when a VTK array holds that
  /// type and the values fit in what is left of the budget; nothing happens otherwise.
  void Read(const std::string& realPath, const std::string& dataset, hid_t set);
  /// The values read ahead as a new array, when they were read with that extent (slowest first)
  /// and VTK type and make whole tuples; nullptr otherwise. A match is handed over.
  vtkSmartPointer<vtkDataArray> Take(const std::string& realPath, const std::string& dataset,
    const std::vector<unsigned int>& extent, int vtkType, int components);
  /// Number of datasets read ahead and not handed out yet.
  std::size_t Count() const { return this->Entries.size(); }

private:
  struct Values;
  std::map<std::pair<std::string, std::string>, Values> Entries;
  std::size_t Left;
  std::size_t Largest;
};

/// Silences HDF5's printed error stack while it lives: a failed call here is answered, not
/// an error to print.
class HDF5ErrorsSilenced
{
public:
  HDF5ErrorsSilenced();
  ~HDF5ErrorsSilenced();
  HDF5ErrorsSilenced(const HDF5ErrorsSilenced&) = delete;
  HDF5ErrorsSilenced& operator=(const HDF5ErrorsSilenced&) = delete;

private:
  H5E_auto2_t SavedHandler = nullptr;
  void* SavedData = nullptr;
};

/// The whole dataset of the file as a new array of that VTK type and number of components,
/// converted by HDF5 as the XDMF library does; nullptr, with nothing reported, when the file or
/// dataset does not open, its extent is not the expected one (slowest first), its values do not
/// make whole tuples, the type has no native HDF5 counterpart or the read fails. An allocation
/// that fails throws std::bad_alloc.
vtkSmartPointer<vtkDataArray> ReadWholeDataset(HDF5Files& files, const std::string& path,
  const std::string& dataset, const std::vector<unsigned int>& extent, int vtkType, int components);

/// A hyperslab of a dataset: start, stride and count along each axis, slowest first.
struct DatasetSelection
{
  std::vector<hsize_t> Start;
  std::vector<hsize_t> Stride;
  std::vector<hsize_t> Count;
};

/// The number of values the selection takes from an array of that extent (slowest first); 0 when
/// it does not lie inside the extent or has another rank.
std::uint64_t SelectedValues(const std::vector<hsize_t>& extent, const DatasetSelection& selection);

/// The values a selection takes from the dataset, in its order, as ReadWholeDataset reads the
/// whole; nullptr also when the selection does not lie inside the dataset's extent.
vtkSmartPointer<vtkDataArray> ReadDatasetSelection(HDF5Files& files, const std::string& path,
  const std::string& dataset, const std::vector<unsigned int>& extent,
  const DatasetSelection& selection, int vtkType, int components);
}

#endif
