#include "vtkKORVASurfaceRepresentation.h"

#include "vtkCommand.h"
#include "vtkKORVASurfaceCache.h"
#include "vtkObjectFactory.h"

vtkStandardNewMacro(vtkKORVASurfaceRepresentation);

vtkKORVASurfaceRepresentation::vtkKORVASurfaceRepresentation()
{
  // The base class made a plain vtkPVGeometryFilter; its defaults are set again on this one.
  this->GeometryFilter->Delete();
  this->GeometryFilter = vtkKORVASurfaceCache::New();
  this->GeometryFilter->AddObserver(vtkCommand::ProgressEvent, this,
    &vtkKORVASurfaceRepresentation::HandleGeometryRepresentationProgress);
  this->SetupDefaults();
}

vtkKORVASurfaceRepresentation::~vtkKORVASurfaceRepresentation() = default;

void vtkKORVASurfaceRepresentation::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
