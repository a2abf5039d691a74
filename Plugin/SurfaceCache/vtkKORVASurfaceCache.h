/**
 * @class vtkKORVASurfaceCache
 * @brief ParaView's geometry filter that keeps the surface of an unchanged mesh.
 *
 * A move of a fixed value gives the same product mesh with new values. While the input is an
 * unstructured grid of linear cells whose points, cells, cell types and ghost marks are the
 * same objects, unmodified, and the filter's own settings and the piece asked for are
 * unchanged, a pass copies the input's point and cell arrays onto the surface extracted
 * before, through its ids of original points and cells, instead of extracting it again.
 * Anything else runs vtkPVGeometryFilter itself.
 */

#ifndef vtkKORVASurfaceCache_h
#define vtkKORVASurfaceCache_h

#include "SurfaceCacheModule.h"
#include "vtkPVGeometryFilter.h"
#include "vtkSmartPointer.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class vtkPolyData;
class vtkUnstructuredGrid;

class SURFACECACHE_EXPORT vtkKORVASurfaceCache : public vtkPVGeometryFilter
{
public:
  static vtkKORVASurfaceCache* New();
  vtkTypeMacro(vtkKORVASurfaceCache, vtkPVGeometryFilter);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// Whether the last pass copied arrays onto the kept surface rather than extracting it.
  vtkGetMacro(LastPassReusedSurface, bool);

  /// A pass that throws (memory exhausted) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

protected:
  vtkKORVASurfaceCache();
  ~vtkKORVASurfaceCache() override;

  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

private:
  vtkKORVASurfaceCache(const vtkKORVASurfaceCache&) = delete;
  void operator=(const vtkKORVASurfaceCache&) = delete;

  struct MeshKey
  {
    std::vector<std::pair<const void*, vtkMTimeType>> Stamps;
    std::string Layout;
  };

  /// What the surface depends on: the mesh's objects and their times, settings and piece.
  MeshKey KeyOf(vtkUnstructuredGrid* input, vtkInformation* outInfo);
  /// Keeps output as the surface of the mesh of key, if it carries the ids needed to reuse it.
  void Keep(vtkUnstructuredGrid* input, vtkPolyData* output, MeshKey key);
  /// Sets output to the kept surface with the input's arrays.
  void CopyOntoKeptSurface(vtkUnstructuredGrid* input, vtkPolyData* output);

  vtkSmartPointer<vtkPolyData> Surface;
  MeshKey SurfaceKey;
  /// Names of the kept surface's arrays that the geometry filter made, by attribute kind.
  std::set<std::string> MadePointArrays;
  std::set<std::string> MadeCellArrays;
  std::set<std::string> MadeFieldArrays;
  bool LastPassReusedSurface = false;
};

#endif
