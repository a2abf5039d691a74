/**
 * @class   vtkKORVAGeneralSettings
 * @brief   the plug-in's user settings, one instance per process
 *
 * ParaView shows the settings group "KORVATools" through the settings proxy
 * "KorvaSettings". New hands out the shared instance, so the values pushed
 * by the settings dialog are the ones the reader and the client behaviours
 * read directly.
 */

#ifndef vtkKORVAGeneralSettings_h
#define vtkKORVAGeneralSettings_h

#include "SettingsModule.h" // for export macro
#include "vtkObject.h"
#include "vtkSmartPointer.h" // for the instance holder

class SETTINGS_EXPORT vtkKORVAGeneralSettings : public vtkObject
{
public:
  /// The shared instance, with one more reference for the caller.
  static vtkKORVAGeneralSettings* New();
  vtkTypeMacro(vtkKORVAGeneralSettings, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// The shared instance, created on first use; the caller gets no reference.
  static vtkKORVAGeneralSettings* GetInstance();

  ///@{
  /// Kept and returned; nothing reads it. Default true.
  vtkSetMacro(ShowSplashScreen, bool);
  vtkGetMacro(ShowSplashScreen, bool);
  ///@}

  ///@{
  /// Rename the orientation axes after the space coordinates. Default true.
  vtkSetMacro(UpdateOrientationAxesLabels, bool);
  vtkGetMacro(UpdateOrientationAxesLabels, bool);
  ///@}

  ///@{
  /// Above this total number of modes the reader lists one entry per field. Default 100.
  vtkSetMacro(GUIMaxNbModes, int);
  vtkGetMacro(GUIMaxNbModes, int);
  ///@}

  ///@{
  /// Filters added below a new KORVA source after its first update. Default 0.
  vtkSetMacro(PostReconstructionAnnotateFixedDims, int);
  vtkGetMacro(PostReconstructionAnnotateFixedDims, int);
  vtkSetMacro(PostReconstructionThreshold, int);
  vtkGetMacro(PostReconstructionThreshold, int);
  vtkSetMacro(PostReconstructionMapping, int);
  vtkGetMacro(PostReconstructionMapping, int);
  ///@}

  ///@{
  /// Threads of one reconstruction; 0 (the default) uses all cores, shared among the
  /// processes of an MPI server on the same machine.
  vtkSetClampMacro(ReconstructionThreads, int, 0, VTK_INT_MAX);
  vtkGetMacro(ReconstructionThreads, int);
  ///@}

  ///@{
  /// Kept and returned; nothing reads it. Default null.
  /// How products of factor grids are handed out.
  enum OutputTypes
  {
    FASTEST_EXACT = 0, ///< the VTK type ParaView draws fastest that keeps every point and value
    AS_STORED = 1      ///< the type the stored grid types give, as earlier versions did
  };
  vtkSetClampMacro(OutputType, int, FASTEST_EXACT, AS_STORED);
  vtkGetMacro(OutputType, int);

  vtkSetStringMacro(GmshPath);
  vtkGetStringMacro(GmshPath);
  ///@}

protected:
  vtkKORVAGeneralSettings();
  ~vtkKORVAGeneralSettings() override;

  bool ShowSplashScreen;
  bool UpdateOrientationAxesLabels;
  int GUIMaxNbModes;
  int PostReconstructionMapping;
  int PostReconstructionThreshold;
  int PostReconstructionAnnotateFixedDims;
  int ReconstructionThreads;
  int OutputType;
  char* GmshPath;

private:
  vtkKORVAGeneralSettings(const vtkKORVAGeneralSettings&) = delete;
  void operator=(const vtkKORVAGeneralSettings&) = delete;

  static vtkSmartPointer<vtkKORVAGeneralSettings> Instance;
};

#endif
