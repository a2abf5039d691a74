#ifndef pqKORVASourceInfo_h
#define pqKORVASourceInfo_h

#include <QString>
#include <QStringList>

#include <vector>

class pqPipelineSource;
class vtkSMProxy;

/// One coordinate of a KORVA source, as its information properties describe it.
struct pqKORVACoordinate
{
  int KORVADim = 0;
  /// Place among the coordinates of its KORVA dim.
  int Index = 0;
  /// Place in the per-coordinate lists such as "KORVADimsPosDataInfo".
  unsigned int FlatIndex = 0;
  QString Name;
  QString Unit;
  double Min = 0.0;
  double Max = 0.0;
  /// Its KORVA dim is in the visualization space, or is the visualization time.
  bool InSpace = false;
  bool InTime = false;
  /// False when the name or range lists stop before it (Name, Min and Max are then empty, 0).
  bool Described = false;
};

/// Per KORVA dim, its coordinates in order (a KORVA dim without coordinates has none).
using pqKORVADescription = std::vector<std::vector<pqKORVACoordinate>>;

/// Questions the client asks of KORVA source proxies.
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
/// The coordinates of every KORVA dim, pulled from the server first. As many KORVA dims as both
/// "KORVA_Dims" and "KORVADimsDataInfo" describe: none when the proxy lacks either.
pqKORVADescription Coordinates(vtkSMProxy* proxy);
/// Names of the coordinates of the visualization-space KORVA dims, in flat order.
QStringList SpaceCoordinateNames(vtkSMProxy* proxy);
}

#endif
