#include "pqNewReaderSpace.h"

#include "pqKORVASourceInfo.h"

#include <pqApplicationCore.h>
#include <pqCoreUtilities.h>
#include <pqObjectBuilder.h>
#include <pqPipelineSource.h>
#include <vtkCommand.h>
#include <vtkSMProperty.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMSourceProxy.h>

#include <string>
#include <vector>

namespace
{
/// The reader orders its KORVA dims by kind of grid, so the first may be a parameter line: the
/// one with the most coordinates makes the better first view (the first of those on a tie).
unsigned int KORVADimWithTheMostCoordinates(vtkSMProxy* proxy)
{
  const pqKORVADescription coordinates = pqKORVASourceInfo::Coordinates(proxy);
  unsigned int best = 0;
  for (unsigned int i = 1; i < coordinates.size(); ++i)
  {
    best = coordinates[i].size() > coordinates[best].size() ? i : best;
  }
  return best;
}
}

pqNewReaderSpace::pqNewReaderSpace(QObject* parent)
  : Superclass(parent)
{
  QObject::connect(pqApplicationCore::instance()->getObjectBuilder(),
    SIGNAL(readerCreated(pqPipelineSource*, const QString&)), this,
    SLOT(TickLargestKORVADim(pqPipelineSource*)), Qt::DirectConnection);
}

pqNewReaderSpace::~pqNewReaderSpace() = default;

void pqNewReaderSpace::TickDescribedReaders()
{
  const QList<QPointer<pqPipelineSource>> waiting = this->Waiting;
  this->Waiting.clear();
  for (pqPipelineSource* reader : waiting)
  {
    if (reader)
    {
      this->TickLargestKORVADim(reader); // waits again while still undescribed
    }
  }
}

void pqNewReaderSpace::TickLargestKORVADim(pqPipelineSource* reader)
{
  if (!pqKORVASourceInfo::HasClass(reader, "vtkKORVAReader"))
  {
    return;
  }
  vtkSMProxy* proxy = reader->getProxy();
  vtkSMPropertyHelper listNames(proxy, "VisualizationSpaceInfo");
  const unsigned int nbKORVADims = listNames.GetNumberOfElements() / 2;
  if (nbKORVADims == 0)
  {
    // Nothing described (the file could not be read): the space is chosen when a reload
    // describes the KORVA dims.
    this->Waiting.push_back(reader);
    pqCoreUtilities::connect(proxy->GetProperty("VisualizationSpaceInfo"),
      vtkCommand::ModifiedEvent, this, SLOT(TickDescribedReaders()), Qt::QueuedConnection);
    return;
  }
  // The other KORVA dims keep the status they start with; the value reaches the server at the
  // first Apply, as any other edit of the new reader does.
  const unsigned int first = KORVADimWithTheMostCoordinates(proxy);
  std::vector<std::string> values;
  for (unsigned int i = 0; i < nbKORVADims; ++i)
  {
    const bool on =
      i == first || pqKORVASourceInfo::IsKORVADimOn(proxy, "VisualizationSpaceStatus", i);
    values.push_back(listNames.GetAsString(2 * i));
    values.push_back(on ? "1" : "0");
  }
  vtkSMPropertyHelper status(proxy, "VisualizationSpaceStatus");
  status.SetNumberOfElements(static_cast<unsigned int>(values.size()));
  for (unsigned int e = 0; e < values.size(); ++e)
  {
    status.Set(e, values[e].c_str());
  }
}
