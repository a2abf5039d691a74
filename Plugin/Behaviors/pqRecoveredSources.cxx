/*
 * Gives a source its first representation when it is applied again without having one. FollowState
 * reacts when a source's state becomes unmodified, which it takes as an Apply: the first time only
 * enters the source in Applied, and each later time queues ShowInActiveView. Forget removes the
 * entry with the source.
 */
#include "pqRecoveredSources.h"

#include "pqKORVASourceInfo.h"

#include <pqActiveObjects.h>
#include <pqApplicationCore.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <pqView.h>
#include <vtkNew.h>
#include <vtkSMParaViewPipelineControllerWithRendering.h>
#include <vtkSMSourceProxy.h>
#include <vtkSMViewProxy.h>

#include <QPointer>
#include <QTimer>

namespace
{
void ShowInActiveView(pqPipelineSource* source)
{
  pqView* view = pqActiveObjects::instance().activeView();
  // A representation anywhere, even a hidden one, is the user's choice: it stays as it is.
  if (!view || !source->getRepresentations(nullptr).isEmpty())
  {
    return;
  }
  vtkNew<vtkSMParaViewPipelineControllerWithRendering> controller;
  auto* proxy = vtkSMSourceProxy::SafeDownCast(source->getProxy());
  // Each output port has its own representation, so all are shown before the single render.
  for (int port = 0; port < source->getNumberOfOutputPorts(); ++port)
  {
    controller->Show(proxy, port, view->getViewProxy());
  }
  view->render();
}
}

pqRecoveredSources::pqRecoveredSources(QObject* parent)
  : Superclass(parent)
{
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  QObject::connect(model, SIGNAL(modifiedStateChanged(pqServerManagerModelItem*)), this,
    SLOT(FollowState(pqServerManagerModelItem*)));
  QObject::connect(
    model, SIGNAL(sourceRemoved(pqPipelineSource*)), this, SLOT(Forget(pqPipelineSource*)));
}

pqRecoveredSources::~pqRecoveredSources() = default;

void pqRecoveredSources::FollowState(pqServerManagerModelItem* item)
{
  // The signal covers every kind of model item; the cast gives null for those that are not
  // pipeline sources.
  auto* source = qobject_cast<pqPipelineSource*>(item);
  if (!source || source->modifiedState() != pqProxy::UNMODIFIED ||
    !pqKORVASourceInfo::IsKORVASource(source))
  {
    return;
  }
  // The insertion is test and record in one: second is true only if the source was not yet in the
  // set.
  if (this->Applied.insert(source).second)
  {
    return; // the first Apply: ParaView shows it
  }
  // After the Apply has run to its end.
  QPointer<pqPipelineSource> guarded(source);
  QTimer::singleShot(0, this,
    [guarded]()
    {
      // The source may be removed before the timer fires, and the guarded pointer is then null.
      if (guarded)
      {
        ShowInActiveView(guarded);
      }
    });
}

void pqRecoveredSources::Forget(pqPipelineSource* source)
{
  // Entries are bare addresses, so a stale one could make a new source at that address look
  // already applied.
  this->Applied.erase(source);
}
