/*
 * Answers questions about a pipeline source by reading its server-manager proxy, without setting a
 * property. The class tests compare the proxy's VTK class name; the others look up named
 * properties and fall back to a default when one is absent. Coordinates joins parallel flat lists
 * into one record per coordinate, asking IsKORVADimOn for the space and time flags, and
 * SpaceCoordinateNames filters its result. No state is kept between calls, so the server is asked
 * again for every new description.
 */
#include "pqKORVASourceInfo.h"

#include <pqPipelineSource.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMProxy.h>

#include <algorithm>
#include <cstring>

namespace
{
/// Element k of a per-coordinate list the proxy may lack or hold fewer elements of.
struct CoordinateList
{
  // Size is declared after Helper because members are initialised in declaration order and its
  // value is read through Helper. A missing property gives 0, so Has is false for every k and
  // neither reader touches Helper.
  CoordinateList(vtkSMProxy* proxy, const char* name)
    : Helper(proxy, name, /*quiet=*/true)
    , Size(proxy->GetProperty(name) ? this->Helper.GetNumberOfElements() : 0)
  {
  }
  bool Has(unsigned int k) const { return k < this->Size; }
  QString Text(unsigned int k) const
  {
    return this->Has(k) ? QString::fromUtf8(this->Helper.GetAsString(k)) : QString();
  }
  double Value(unsigned int k) const { return this->Has(k) ? this->Helper.GetAsDouble(k) : 0.0; }

  vtkSMPropertyHelper Helper;
  unsigned int Size;
};
}

bool pqKORVASourceInfo::HasClass(pqPipelineSource* source, const char* className)
{
  const char* vtkClass =
    source && source->getProxy() ? source->getProxy()->GetVTKClassName() : nullptr;
  return vtkClass && std::strcmp(vtkClass, className) == 0;
}

bool pqKORVASourceInfo::IsKORVASource(pqPipelineSource* source)
{
  return HasClass(source, "vtkKORVAReader") || HasClass(source, "vtkReconstruction");
}

bool pqKORVASourceInfo::Reconstructs(vtkSMProxy* proxy)
{
  if (!proxy->GetProperty("DoReconstruction"))
  {
    return true;
  }
  return vtkSMPropertyHelper(proxy, "DoReconstruction").GetAsInt(0) != 0;
}

bool pqKORVASourceInfo::IsKORVADimOn(vtkSMProxy* proxy, const char* statusProperty, int korvaDim)
{
  if (!proxy->GetProperty("VisualizationSpaceInfo") || !proxy->GetProperty(statusProperty))
  {
    return false;
  }
  vtkSMPropertyHelper listNames(proxy, "VisualizationSpaceInfo");
  vtkSMPropertyHelper status(proxy, statusProperty);
  // Names sit at the even elements of this list, so KORVA dim 2 is looked up at element 4.
  const unsigned int nameIndex = 2 * static_cast<unsigned int>(korvaDim);
  if (nameIndex >= listNames.GetNumberOfElements())
  {
    return false;
  }
  const char* name = listNames.GetAsString(nameIndex);
  // Elements come as a name followed by its value; a trailing name without a value is left out, so
  // 5 elements are read as two pairs.
  for (unsigned int e = 0; e + 1 < status.GetNumberOfElements(); e += 2)
  {
    const char* candidate = status.GetAsString(e);
    if (name && candidate && std::strcmp(candidate, name) == 0)
    {
      // The first matching name decides, and a value other than "0" counts as on.
      return std::strcmp(status.GetAsString(e + 1), "0") != 0;
    }
  }
  return false;
}

pqKORVADescription pqKORVASourceInfo::Coordinates(vtkSMProxy* proxy)
{
  pqKORVADescription description;
  if (!proxy->GetProperty("KORVA_Dims") || !proxy->GetProperty("KORVADimsDataInfo"))
  {
    return description;
  }
  // Information properties are only filled after they were pulled from the server.
  proxy->UpdatePropertyInformation();
  vtkSMPropertyHelper counts(proxy, "KORVADimsDataInfo");
  // Short lists (an empty file) leave the coordinates after their end undescribed.
  const int nbKORVADims = std::min(vtkSMPropertyHelper(proxy, "KORVA_Dims").GetAsInt(0),
    static_cast<int>(counts.GetNumberOfElements()));
  const CoordinateList names(proxy, "KORVADimsNameDataInfo");
  const CoordinateList units(proxy, "KORVADimsUnitDataInfo");
  const CoordinateList mins(proxy, "KORVADimsMinRangeDataInfo");
  const CoordinateList maxs(proxy, "KORVADimsMaxRangeDataInfo");
  unsigned int flat = 0;
  for (int i = 0; i < nbKORVADims; ++i)
  {
    const bool inSpace = IsKORVADimOn(proxy, "VisualizationSpaceStatus", i);
    const bool inTime = IsKORVADimOn(proxy, "VisualizationTimeStatus", i);
    std::vector<pqKORVACoordinate> coordinates;
    // flat is not reset between KORVA dims: with counts 2 and 3, the second dim's coordinates take
    // places 2 to 4 of the shared lists.
    for (int c = 0; c < counts.GetAsInt(i); ++c, ++flat)
    {
      pqKORVACoordinate coordinate;
      coordinate.KORVADim = i;
      coordinate.Index = c;
      coordinate.FlatIndex = flat;
      coordinate.Name = names.Text(flat);
      coordinate.Unit = units.Text(flat);
      coordinate.Min = mins.Value(flat);
      coordinate.Max = maxs.Value(flat);
      coordinate.InSpace = inSpace;
      coordinate.InTime = inTime;
      // A missing unit alone does not make a coordinate undescribed; its Unit is just empty.
      coordinate.Described = names.Has(flat) && mins.Has(flat) && maxs.Has(flat);
      coordinates.push_back(coordinate);
    }
    // Pushed even when empty, so that the position in the description stays equal to the KORVA dim
    // number.
    description.push_back(coordinates);
  }
  return description;
}

QStringList pqKORVASourceInfo::SpaceCoordinateNames(vtkSMProxy* proxy)
{
  QStringList names;
  for (const std::vector<pqKORVACoordinate>& korvaDim : Coordinates(proxy))
  {
    for (const pqKORVACoordinate& coordinate : korvaDim)
    {
      if (coordinate.InSpace && coordinate.Described)
      {
        names << coordinate.Name;
      }
    }
  }
  return names;
}
