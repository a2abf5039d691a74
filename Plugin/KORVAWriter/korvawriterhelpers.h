/**
 * Rules both KORVA writers share: the coordinate titles a data set's field
 * data gives ("AxisTitleForX/Y/Z"), the grid names, the heavy-data file
 * name beside the written file, and the data sets of a (composite) input in
 * writing order.
 */

#ifndef korvawriterhelpers_h
#define korvawriterhelpers_h

#include "vtkABINamespace.h"

#include <string>
#include <vector>

VTK_ABI_NAMESPACE_BEGIN
class vtkAlgorithm;
class vtkDataObject;
class vtkFieldData;
VTK_ABI_NAMESPACE_END

namespace korva
{
/// Name and unit of one coordinate, as written to the "Dim<i>" and "Unit<i>" Information.
struct CoordinateTitle
{
  std::string Name;
  std::string Unit;
};

/// One entry per coordinate: as many as the highest axis with a non-empty title, plus one.
std::vector<CoordinateTitle> CoordinateTitles(vtkFieldData* fieldData);

/// "PGD" followed by the 1-based number of the grid.
std::string GridName(int number);

/// The file name with the extension of its last part replaced by ".h5" (appended without one).
std::string HeavyDataFileNameFor(const std::string& fileName);

/// Why the file and its heavy-data file cannot be written (an unwritable or missing folder, a
/// read-only file), or empty when they can.
std::string WriteProblem(const std::string& fileName, const std::string& heavyDataFileName);

/// Whether the file and its heavy-data file can be written; when not, the WriteProblem is
/// reported as an error of writer.
bool CanWrite(
  vtkAlgorithm* writer, const std::string& fileName, const std::string& heavyDataFileName);

/// Whether writer has an input and a non-empty file name to write it to; reports what is
/// missing as an error of writer.
bool HasInputAndFileName(vtkAlgorithm* writer, const char* fileName);

/// Whether this process writes the file: under MPI the first one does, from the whole data
/// its input hands out; the others only update their inputs alongside it, as upstream filters
/// may exchange data between the processes.
bool IsWritingProcess();

/// The objects to write, one per KORVA dim: a composite's direct children in order (nested
/// composites flattened the same way, empty children skipped), or the object itself.
void CollectBlocks(vtkDataObject* object, std::vector<vtkDataObject*>& blocks);
}

#endif
