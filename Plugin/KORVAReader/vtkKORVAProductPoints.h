/**
 * The points of a product mesh. Their bounds are the component ranges of the
 * coordinates, which the reconstruction caches in the array's information as
 * it writes them (see storedranges.h): ParaView asks for the bounds after
 * every update, and they then cost no second pass over millions of points.
 * The result is the one of vtkPoints's own pass, bit for bit.
 */

#ifndef vtkKORVAProductPoints_h
#define vtkKORVAProductPoints_h

#include "vtkPoints.h"

class vtkKORVAProductPoints : public vtkPoints
{
public:
  static vtkKORVAProductPoints* New();
  vtkTypeMacro(vtkKORVAProductPoints, vtkPoints);

  void ComputeBounds() override;

protected:
  vtkKORVAProductPoints() = default;
  ~vtkKORVAProductPoints() override = default;

private:
  vtkKORVAProductPoints(const vtkKORVAProductPoints&) = delete;
  void operator=(const vtkKORVAProductPoints&) = delete;
};

#endif
