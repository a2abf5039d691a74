/**
 * @class   XDMF2StructuredReader
 * @brief   reads one structured Xdmf2 grid into a VTK dataset, with a stride and a sub-extent
 *
 * VTK's Xdmf2 heavy-data reader selects hyperslabs of the attributes of
 * structured grids and, on inline (XML) arrays, frees memory twice doing so:
 * the process aborts or hangs. This reader takes the geometry and every
 * selected attribute whole through the Xdmf2 DOM and samples them itself.
 * Curvilinear grids (2DSMesh, 3DSMesh) become vtkStructuredGrid, rectilinear
 * grids (2DRectMesh, 3DRectMesh) vtkRectilinearGrid, regular grids
 * (2DCoRectMesh, 3DCoRectMesh) vtkImageData or vtkUniformGrid. The topology
 * lists the point counts slowest axis first; its last entry is X, so a
 * two-entry grid lies in the XY plane. Sizes that disagree between topology,
 * geometry and attributes are refused with the reason in GetError().
 */

#ifndef XDMF2StructuredReader_h
#define XDMF2StructuredReader_h

#include "vtkABINamespace.h"
#include "vtkSmartPointer.h"
#include "vtkType.h"

#include <string>

VTK_ABI_NAMESPACE_BEGIN
class vtkDataArray;
class vtkDataSet;
class vtkIdList;
class vtkXdmfDomain;
VTK_ABI_NAMESPACE_END
namespace xdmf2
{
class XdmfGrid;
class XdmfAttribute;
}

class XDMF2StructuredReader
{
public:
  /// Stride and extents as the document passes them: point indices per axis X, Y, Z; an axis
  /// whose extent is empty (minimum above maximum) is read whole, a stride below 1 counts as 1.
  XDMF2StructuredReader(vtkXdmfDomain* domain, const int stride[3], const int extents[6]);

  /// True for the data types this reader builds (structured, rectilinear, image, uniform grid).
  static bool Reads(int dataType);

  /// Whether an attribute of this many values fits this many points or cells: a whole number of
  /// components, at most a full tensor's nine.
  static bool ValuesFitTuples(long long values, long long tuples);

  /// Point counts along X, Y, Z of a structured grid's topology; false when it has none.
  static bool PointDimensions(xdmf2::XdmfGrid* grid, int dims[3]);

  /// Origin and spacing along X, Y, Z of a regular grid whose geometry has been updated.
  static void ImageGeometry(xdmf2::XdmfGrid* grid, double origin[3], double spacing[3]);

  /// The grid as a dataset of dataType, or null with the reason in GetError().
  vtkSmartPointer<vtkDataSet> Read(xdmf2::XdmfGrid* grid, int dataType);

  const std::string& GetError() const { return this->Error; }

private:
  bool Sample(xdmf2::XdmfGrid* grid);
  void OutputExtent(int extent[6]) const;
  vtkSmartPointer<vtkDataSet> ReadCurvilinear(xdmf2::XdmfGrid* grid);
  vtkSmartPointer<vtkDataSet> ReadRectilinear(xdmf2::XdmfGrid* grid);
  vtkSmartPointer<vtkDataSet> ReadImage(xdmf2::XdmfGrid* grid, int dataType);
  bool ReadAttributes(xdmf2::XdmfGrid* grid, vtkDataSet* output);
  vtkSmartPointer<vtkDataArray> ReadAttribute(xdmf2::XdmfAttribute* attribute, vtkIdType tuples);
  vtkSmartPointer<vtkDataArray> Gather(vtkDataArray* whole, bool cells);
  void SampledIds(bool cells, vtkIdList* ids) const;
  bool Fail(const std::string& reason);

  vtkXdmfDomain* Domain;
  int Stride[3];
  int Extents[6];
  /// Points of the whole grid along X, Y, Z.
  int Whole[3] = { 1, 1, 1 };
  /// First point index, number of points read and step along X, Y, Z.
  int First[3] = { 0, 0, 0 };
  int Count[3] = { 1, 1, 1 };
  int Step[3] = { 1, 1, 1 };
  std::string Error;
};

#endif
