/**
 * @class   vtkSIMetaFilterProxy
 * @brief   server-side proxy that hands its sub-proxy "Filter" to its VTK object
 *
 * After the usual creation of a source proxy, the VTK object of the sub-proxy "Filter" is given
 * to the proxy's own VTK object through its SetFilter method (see vtkApplyOnBlocksFilter).
 */

#ifndef vtkSIMetaFilterProxy_h
#define vtkSIMetaFilterProxy_h

#include "ApplyOnBlocksModule.h" // for export macro
#include "vtkSISourceProxy.h"

class APPLYONBLOCKS_EXPORT vtkSIMetaFilterProxy : public vtkSISourceProxy
{
public:
  static vtkSIMetaFilterProxy* New();
  vtkTypeMacro(vtkSIMetaFilterProxy, vtkSISourceProxy);
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkSIMetaFilterProxy();
  ~vtkSIMetaFilterProxy() override;

  /// Fails with an error when the proxy has no sub-proxy "Filter".
  bool CreateVTKObjects() override;

private:
  vtkSIMetaFilterProxy(const vtkSIMetaFilterProxy&) = delete;
  void operator=(const vtkSIMetaFilterProxy&) = delete;
};

#endif
