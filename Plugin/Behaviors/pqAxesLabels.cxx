/*
 * Writes the coordinate names of the shown space on the orientation axes of the active render
 * view. Signals from the model, the sources, the active view and the state loader lead to
 * axisLabelUpdate(), which gathers the proposals of the visible sources in three slots and hands
 * them to SetLabels(). That writes only texts that differ from those remembered in Shown for the
 * view. Shown must therefore be cleared when the actor may have missed them, as happens when the
 * axes are shown or hidden.
 */
#include "pqAxesLabels.h"

#include "pqKORVASourceInfo.h"

#include <pqActiveObjects.h>
#include <pqApplicationCore.h>
#include <pqCoreUtilities.h>
#include <pqDataRepresentation.h>
#include <pqPipelineFilter.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <pqSettings.h>
#include <pqView.h>
#include <vtkCommand.h>
#include <vtkPVAxesActor.h>
#include <vtkPVRenderView.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSMViewProxy.h>

#include <QString>
#include <QTimer>

#include <cstring>

namespace
{
/// Label of one axis slot: state 0 nobody proposed, 1 all agree, 2 sources disagree.
struct AxisSlot
{
  QString Label;
  int State = 0;

  // "x" followed by "x" stays agreed; a following "r" clears the label and sets state 2. From
  // there no later name brings a label back. The state is tested as well as the label so that an
  // empty first name still counts as a proposal.
  void Propose(const QString& name)
  {
    if (this->Label.isEmpty() && this->State == 0)
    {
      this->Label = name;
      this->State = 1;
    }
    else if (name != this->Label)
    {
      this->Label.clear();
      this->State = 2;
    }
  }
};

bool VisibleIn(pqPipelineSource* source, pqView* view)
{
  for (pqDataRepresentation* representation : source->getRepresentations(view))
  {
    if (representation && representation->isVisible())
    {
      return true;
    }
  }
  return false;
}

bool IsLabelledOrigin(pqPipelineSource* source)
{
  return pqKORVASourceInfo::IsKORVASource(source) ||
    pqKORVASourceInfo::HasClass(source, "vtkTransformFilterWithAxis");
}

/// The source itself, or the first input upward that may carry space names.
pqPipelineSource* LabelledOrigin(pqPipelineSource* source)
{
  // Climbs through the first input of each filter only. It ends with null at a source without
  // inputs, such as a sphere.
  pqPipelineSource* current = source;
  while (!IsLabelledOrigin(current))
  {
    auto filter = qobject_cast<pqPipelineFilter*>(current);
    if (!filter || filter->getInputCount() == 0)
    {
      return nullptr;
    }
    current = filter->getInput(0);
    if (!current)
    {
      return nullptr;
    }
  }
  return current;
}

bool IsRenderView(pqView* view)
{
  vtkSMViewProxy* viewProxy = view ? view->getViewProxy() : nullptr;
  // Compares the exact class name, so views of a class derived from vtkPVRenderView are not
  // labelled.
  return viewProxy && std::strcmp(viewProxy->GetVTKClassName(), "vtkPVRenderView") == 0;
}

/// Sets the texts, rendering the view when they changed. The triad's renderer leaves the
/// window while the axes are hidden; the labels are then set when they are shown again.
void SetLabels(pqView* view, const AxisSlot axisSlots[3], QHash<pqView*, QStringList>& shown)
{
  if (!IsRenderView(view))
  {
    return;
  }
  vtkSMViewProxy* viewProxy = view->getViewProxy();
  auto renderView = vtkPVRenderView::SafeDownCast(viewProxy->GetClientSideView());
  vtkPVAxesActor* axes = pqAxesLabels::OrientationAxes(renderView);
  if (!axes)
  {
    return;
  }
  // Names fill the slots from the first one, so an untouched slot 0 means that nobody proposed
  // anything and the defaults apply. Otherwise a slot that is unused or in disagreement is blank:
  // names x and y give "x", "y" and "".
  const bool proposed = axisSlots[0].State != 0;
  const char* defaults[3] = { "X", "Y", "Z" };
  QByteArray texts[3];
  for (int i = 0; i < 3; ++i)
  {
    texts[i] = proposed ? (axisSlots[i].State == 1 ? axisSlots[i].Label.toUtf8() : QByteArray())
                        : QByteArray(defaults[i]);
  }
  const QStringList labels = { QString::fromUtf8(texts[0]), QString::fromUtf8(texts[1]),
    QString::fromUtf8(texts[2]) };
  const auto last = shown.constFind(view);
  if (last != shown.constEnd() && last.value() == labels)
  {
    return;
  }
  // Recorded only after the actor was found. A view whose triad is out of the window thus keeps no
  // record of labels it never received, and the next update tries again.
  shown[view] = labels;
  axes->SetXAxisLabelText(texts[0].constData());
  axes->SetYAxisLabelText(texts[1].constData());
  axes->SetZAxisLabelText(texts[2].constData());
  view->render();
}
}

vtkPVAxesActor* pqAxesLabels::OrientationAxes(vtkPVRenderView* renderView)
{
  // Searches the renderers now in the window, so the result is null while the triad's renderer is
  // taken out, as well as for a null view.
  vtkRenderWindow* window = renderView ? renderView->GetRenderWindow() : nullptr;
  vtkRendererCollection* renderers = window ? window->GetRenderers() : nullptr;
  if (!renderers)
  {
    return nullptr;
  }
  renderers->InitTraversal();
  while (vtkRenderer* renderer = renderers->GetNextItem())
  {
    vtkPropCollection* props = renderer->GetViewProps();
    props->InitTraversal();
    while (vtkProp* prop = props->GetNextProp())
    {
      if (auto axes = vtkPVAxesActor::SafeDownCast(prop))
      {
        return axes;
      }
    }
  }
  return nullptr;
}

pqAxesLabels::pqAxesLabels(QObject* parent)
  : Superclass(parent)
{
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  QObject::connect(model, SIGNAL(sourceAdded(pqPipelineSource*)), this,
    SLOT(ConnectSource(pqPipelineSource*)), Qt::DirectConnection);
  QObject::connect(model, SIGNAL(sourceRemoved(pqPipelineSource*)), this, SLOT(axisLabelUpdate()),
    Qt::DirectConnection);
  QObject::connect(
    model, SIGNAL(viewAdded(pqView*)), this, SLOT(ConnectView(pqView*)), Qt::DirectConnection);
  QObject::connect(
    model, SIGNAL(viewRemoved(pqView*)), this, SLOT(ForgetView(pqView*)), Qt::DirectConnection);
  // Views that exist already emit no viewAdded signal for this object and are connected here.
  for (pqView* view : model->findItems<pqView*>())
  {
    this->ConnectView(view);
  }
  // A loaded state shows its sources before its view becomes the active one: the labels
  // follow once the view is active and the state is complete.
  QObject::connect(&pqActiveObjects::instance(), SIGNAL(viewChanged(pqView*)), this,
    SLOT(axisLabelUpdate()), Qt::QueuedConnection);
  QObject::connect(pqApplicationCore::instance(),
    SIGNAL(stateLoaded(vtkPVXMLElement*, vtkSMProxyLocator*)), this, SLOT(axisLabelUpdate()),
    Qt::QueuedConnection);
}

void pqAxesLabels::ConnectView(pqView* view)
{
  if (IsRenderView(view))
  {
    pqCoreUtilities::connect(view->getProxy(), vtkCommand::UpdatePropertyEvent, this,
      SLOT(ViewPropertyUpdated(vtkObject*, unsigned long, void*)), Qt::DirectConnection);
  }
}

void pqAxesLabels::ForgetView(pqView* view)
{
  // The key is a plain pointer; an entry left behind could be taken for that of a new view at the
  // same address.
  this->Shown.remove(view);
}

void pqAxesLabels::ViewPropertyUpdated(vtkObject*, unsigned long, void* propertyName)
{
  // For this event the call data is the name of the property that changed.
  const char* name = static_cast<const char*>(propertyName);
  if (name && std::strcmp(name, "OrientationAxesVisibility") == 0)
  {
    // Shown or hidden: the labels last set may not have reached the triad.
    this->Shown.clear();
    // The event comes before the value reaches the view.
    QTimer::singleShot(0, this, SLOT(axisLabelUpdate()));
  }
}

pqAxesLabels::~pqAxesLabels() = default;

void pqAxesLabels::ConnectSource(pqPipelineSource* source)
{
  // These signals cover what can change the result for a source: new data or statuses, a
  // representation coming or going, and its visibility.
  QObject::connect(source, SIGNAL(dataUpdated(pqPipelineSource*)), this, SLOT(axisLabelUpdate()),
    Qt::DirectConnection);
  QObject::connect(source,
    SIGNAL(representationAdded(pqPipelineSource*, pqDataRepresentation*, int)), this,
    SLOT(axisLabelUpdate()), Qt::DirectConnection);
  QObject::connect(source,
    SIGNAL(representationRemoved(pqPipelineSource*, pqDataRepresentation*, int)), this,
    SLOT(axisLabelUpdate()), Qt::DirectConnection);
  QObject::connect(source, SIGNAL(visibilityChanged(pqPipelineSource*, pqDataRepresentation*)),
    this, SLOT(axisLabelUpdate()), Qt::DirectConnection);
}

void pqAxesLabels::axisLabelUpdate()
{
  pqSettings* settings = pqApplicationCore::instance()->settings();
  // Counts as on when nothing was stored. Switched off, it leaves the labels as they are and does
  // not restore the defaults.
  if (!settings->value("KorvaSettings.UpdateOrientationAxesLabels", true).toBool())
  {
    return;
  }
  pqView* view = pqActiveObjects::instance().activeView();
  if (!view)
  {
    return;
  }
  AxisSlot axisSlots[3];
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  for (pqPipelineSource* source : model->findItems<pqPipelineSource*>())
  {
    // A hidden reader proposes nothing by itself, but a visible filter below it brings in the
    // reader's names.
    pqPipelineSource* origin = VisibleIn(source, view) ? LabelledOrigin(source) : nullptr;
    // The axis-aware transform carries its own axis titles and proposes nothing here.
    if (!origin || pqKORVASourceInfo::HasClass(origin, "vtkTransformFilterWithAxis") ||
      !pqKORVASourceInfo::Reconstructs(origin->getProxy()))
    {
      continue;
    }
    const QStringList names = pqKORVASourceInfo::SpaceCoordinateNames(origin->getProxy());
    // Names beyond the third have no axis and are dropped.
    for (int slot = 0; slot < 3 && slot < names.size(); ++slot)
    {
      axisSlots[slot].Propose(names[slot]);
    }
  }
  SetLabels(view, axisSlots, this->Shown);
}
