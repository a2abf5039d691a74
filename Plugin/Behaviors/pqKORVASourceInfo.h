#ifndef pqKORVASourceInfo_h
#define pqKORVASourceInfo_h

#include <QStringList>

class pqPipelineSource;
class vtkSMProxy;

/// Questions the behaviours ask of KORVA source proxies.
namespace pqKORVASourceInfo
{
/// True when the proxy's VTK class is one of the KORVA sources.
bool IsKORVASource(pqPipelineSource* source);
/// True when the proxy's VTK class is className.
bool HasClass(pqPipelineSource* source, const char* className);
/// False only when the proxy has "DoReconstruction" set to 0.
bool Reconstructs(vtkSMProxy* proxy);
/// Whether KORVA dim korvaDim is switched on in a status property ("VisualizationSpaceStatus" or
/// "VisualizationTimeStatus"). The pairs are found by the KORVA dim's list name, whatever their
/// order in the property (Python writes them in its own order).
bool IsKORVADimOn(vtkSMProxy* proxy, const char* statusProperty, int korvaDim);
/// Names of the coordinates of the visualization-space KORVA dims, in flat order.
QStringList SpaceCoordinateNames(vtkSMProxy* proxy);
}

#endif
