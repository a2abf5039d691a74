/**
 * @class vtkKORVASurfaceRepresentation
 * @brief ParaView's surface representation whose geometry filter keeps the surface of an
 * unchanged mesh (vtkKORVASurfaceCache), so that a move of a fixed value does not extract
 * the outer faces of the whole mesh again.
 */

#ifndef vtkKORVASurfaceRepresentation_h
#define vtkKORVASurfaceRepresentation_h

#include "SurfaceCacheModule.h"
#include "vtkGeometryRepresentationWithFaces.h"

class SURFACECACHE_EXPORT vtkKORVASurfaceRepresentation : public vtkGeometryRepresentationWithFaces
{
public:
  static vtkKORVASurfaceRepresentation* New();
  vtkTypeMacro(vtkKORVASurfaceRepresentation, vtkGeometryRepresentationWithFaces);
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkKORVASurfaceRepresentation();
  ~vtkKORVASurfaceRepresentation() override;

private:
  vtkKORVASurfaceRepresentation(const vtkKORVASurfaceRepresentation&) = delete;
  void operator=(const vtkKORVASurfaceRepresentation&) = delete;
};

#endif
