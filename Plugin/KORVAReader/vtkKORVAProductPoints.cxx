#include "vtkKORVAProductPoints.h"

#include "vtkDataArray.h"
#include "vtkObjectFactory.h"

vtkStandardNewMacro(vtkKORVAProductPoints);

void vtkKORVAProductPoints::ComputeBounds()
{
  if (this->GetMTime() <= this->ComputeTime)
  {
    return;
  }
  if (!this->Data || this->Data->GetNumberOfTuples() == 0 ||
    this->Data->GetNumberOfComponents() != 3)
  {
    this->Superclass::ComputeBounds();
    return;
  }
  // Each range comes from the cache when the reconstruction stored it, else from VTK's pass.
  for (int c = 0; c < 3; ++c)
  {
    this->Data->GetRange(this->Bounds + 2 * c, c);
  }
  this->ComputeTime.Modified();
}
