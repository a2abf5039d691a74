/*
 * Creates the settings object on first request and keeps it in a static smart pointer, so a value
 * set through one caller is what the others read.
 */
#include "vtkKORVAGeneralSettings.h"

vtkSmartPointer<vtkKORVAGeneralSettings> vtkKORVAGeneralSettings::Instance;

vtkKORVAGeneralSettings* vtkKORVAGeneralSettings::New()
{
  vtkKORVAGeneralSettings* instance = vtkKORVAGeneralSettings::GetInstance();
  // Adds the caller's own reference, so its later Delete leaves the holder's reference in place.
  instance->Register(nullptr);
  return instance;
}

vtkKORVAGeneralSettings* vtkKORVAGeneralSettings::GetInstance()
{
  if (!vtkKORVAGeneralSettings::Instance)
  {
    auto* instance = new vtkKORVAGeneralSettings;
    instance->InitializeObjectBase();
    // Takes over the reference that new gave; a plain assignment would add a second one.
    vtkKORVAGeneralSettings::Instance.TakeReference(instance);
  }
  return vtkKORVAGeneralSettings::Instance;
}

vtkKORVAGeneralSettings::vtkKORVAGeneralSettings()
  : ShowSplashScreen(true)
  , UpdateOrientationAxesLabels(true)
  , GUIMaxNbModes(100)
  , PostReconstructionMapping(0)
  , PostReconstructionThreshold(0)
  , PostReconstructionAnnotateFixedDims(0)
  , ReconstructionThreads(0)
  , OutputType(FASTEST_EXACT)
  , GmshPath(nullptr)
{
}

vtkKORVAGeneralSettings::~vtkKORVAGeneralSettings()
{
  this->SetGmshPath(nullptr);
}

void vtkKORVAGeneralSettings::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
