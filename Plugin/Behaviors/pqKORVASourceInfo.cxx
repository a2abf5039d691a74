/*
 * Reads KORVA facts from server-manager proxies, chiefly which coordinates span the visualization
 * space. SpaceCoordinateNames() refreshes the information properties, then walks the dims and asks
 * IsKORVADimOn() about each, which matches names between an information list and a status list.
 */
#include "pqKORVASourceInfo.h"

#include <pqPipelineSource.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMProxy.h>

#include <cstring>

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
  vtkSMPropertyHelper listNames(proxy, "VisualizationSpaceInfo");
  vtkSMPropertyHelper status(proxy, statusProperty);
  // The info list holds two entries per dim with the name first, so dim 1 is looked up at element
  // 2.
  const unsigned int nameIndex = 2 * static_cast<unsigned int>(korvaDim);
  if (nameIndex >= listNames.GetNumberOfElements())
  {
    return false;
  }
  const char* name = listNames.GetAsString(nameIndex);
  // Steps over name and status pairs; e + 1 in the bound keeps an unpaired last element from being
  // read as a name.
  for (unsigned int e = 0; e + 1 < status.GetNumberOfElements(); e += 2)
  {
    const char* candidate = status.GetAsString(e);
    if (name && candidate && std::strcmp(candidate, name) == 0)
    {
      return std::strcmp(status.GetAsString(e + 1), "0") != 0;
    }
  }
  return false;
}

QStringList pqKORVASourceInfo::SpaceCoordinateNames(vtkSMProxy* proxy)
{
  QStringList names;
  // Information properties are only filled after they were pulled from the server.
  proxy->UpdatePropertyInformation();
  const int nbKORVADims = vtkSMPropertyHelper(proxy, "KORVA_Dims").GetAsInt(0);
  vtkSMPropertyHelper counts(proxy, "KORVADimsDataInfo");
  vtkSMPropertyHelper coordinateNames(proxy, "KORVADimsNameDataInfo");
  unsigned int flat = 0;
  for (int i = 0; i < nbKORVADims && static_cast<unsigned int>(i) < counts.GetNumberOfElements();
       ++i)
  {
    const int nbCoordinates = counts.GetAsInt(i);
    const bool inSpace = IsKORVADimOn(proxy, "VisualizationSpaceStatus", i);
    // flat advances for switched-off dims too, because the names of all dims lie in one list. With
    // counts 2 and 1 and only dim 1 on, flat passes 0 and 1 and the name at 2 is returned.
    for (int c = 0; c < nbCoordinates; ++c, ++flat)
    {
      if (inSpace && flat < coordinateNames.GetNumberOfElements())
      {
        names << QString::fromUtf8(coordinateNames.GetAsString(flat));
      }
    }
  }
  return names;
}
