#include "pqKORVASync.h"
#include "ui_pqKORVASync.h"

#include "pqFixedDimensionControl.h"
#include "pqKORVALiveUpdate.h"
#include "pqKORVASourceInfo.h"

#include <pqApplicationCore.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <vtkSMProperty.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMProxy.h>

#include <QPointer>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// UsableProxy() rejects a proxy that lacks even one of these, so the code after it reads them
// without testing. FixedDimensionsUsed is not listed, because SourceValue() tests for it itself
// and can do without it.
const char* const ReadProperties[] = { "KORVA_Dims", "KORVADimsDataInfo", "KORVADimsNameDataInfo",
  "KORVADimsPosDataInfo", "KORVADimsMinRangeDataInfo", "KORVADimsMaxRangeDataInfo",
  "VisualizationTimeStatus", "VisualizationSpaceStatus" };

/// The proxy of a KORVA source that reconstructs and has every property the
/// dock reads; null otherwise.
vtkSMProxy* UsableProxy(pqPipelineSource* source)
{
  if (!pqKORVASourceInfo::IsKORVASource(source) ||
    !pqKORVASourceInfo::Reconstructs(source->getProxy()))
  {
    return nullptr;
  }
  vtkSMProxy* proxy = source->getProxy();
  for (const char* name : ReadProperties)
  {
    if (!proxy->GetProperty(name))
    {
      // Said once per proxy: the dock asks again at every value change.
      static QSet<vtkSMProxy*> reported;
      // The set is shared by all the names, so a proxy lacking several properties is reported
      // once, with the first missing one. The pointers serve only as keys and are not
      // dereferenced.
      if (!reported.contains(proxy))
      {
        reported.insert(proxy);
        qWarning() << "KORVA Sync: skipping" << source->getSMName() << "which has no property"
                   << name;
      }
      return nullptr;
    }
  }
  return proxy;
}

/// The value a source holds for flat index k: its own setting, else the value
/// in use on the server (as last pulled), else the lower bound.
double SourceValue(vtkSMProxy* proxy, unsigned int k)
{
  // The element counts decide, not the values. For k = 3 with two positions set and five values in
  // use, the result is element 3 of the values in use.
  vtkSMPropertyHelper pos(proxy, "KORVADimsPosDataInfo");
  if (k < pos.GetNumberOfElements())
  {
    return pos.GetAsDouble(k);
  }
  if (proxy->GetProperty("FixedDimensionsUsed"))
  {
    vtkSMPropertyHelper used(proxy, "FixedDimensionsUsed");
    if (k < used.GetNumberOfElements())
    {
      return used.GetAsDouble(k);
    }
  }
  vtkSMPropertyHelper minimum(proxy, "KORVADimsMinRangeDataInfo");
  return k < minimum.GetNumberOfElements() ? minimum.GetAsDouble(k) : 0.0;
}

// Asked afresh at each use, so the dock holds no list of sources that could go stale when one is
// removed.
QList<pqPipelineSource*> Sources()
{
  return pqApplicationCore::instance()->getServerManagerModel()->findItems<pqPipelineSource*>();
}
}

class pqKORVASync::pqInternals
{
public:
  Ui::KORVASync Ui;
  std::vector<pqFixedDimensionControl*> Controls;
  bool Interacting = false;
  /// Hidden by the dock itself, not by the user: a second KORVA source shows it again.
  bool HiddenWhileAlone = false;
};

pqKORVASync::pqKORVASync(QWidget* parent, Qt::WindowFlags flags)
  : Superclass(parent, flags)
  , Internals(new pqInternals)
{
  pqInternals& internals = *this->Internals;
  QWidget* content = new QWidget(this);
  internals.Ui.setupUi(content);
  this->setWidget(content);
  this->setWindowTitle(tr("KORVA Sync"));

  QObject::connect(internals.Ui.addPushButton, SIGNAL(clicked()), this, SLOT(updateSliders()));
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  QObject::connect(
    model, SIGNAL(sourceAdded(pqPipelineSource*)), this, SLOT(ConnectSource(pqPipelineSource*)));
  QObject::connect(model, SIGNAL(sourceRemoved(pqPipelineSource*)), this, SLOT(updateSliders()));
  // A reset session leaves none of the sources, whether or not the dock was syncing.
  QObject::connect(model, SIGNAL(aboutToRemoveServer(pqServer*)), this, SLOT(ForgetSources()));
  // The dock may be asked for after sources were opened.
  for (pqPipelineSource* source : Sources())
  {
    this->ConnectSource(source);
  }
  // Once the window has laid its docks out.
  QTimer::singleShot(0, this, SLOT(HideWhileAlone()));
}

int pqKORVASync::KORVASourceCount()
{
  int count = 0;
  for (pqPipelineSource* source : Sources())
  {
    count += pqKORVASourceInfo::IsKORVASource(source) ? 1 : 0;
  }
  return count;
}

void pqKORVASync::HideWhileAlone()
{
  // With fewer than two KORVA sources there is nothing to synchronise: the dock gives its room
  // to the panels until a second one comes (the View menu shows it at any time).
  if (this->KORVASourceCount() < 2 && !this->isHidden())
  {
    this->hide();
    this->Internals->HiddenWhileAlone = true;
  }
}

pqKORVASync::~pqKORVASync() = default;

void pqKORVASync::updateSliders(pqPipelineSource* s)
{
  pqInternals& internals = *this->Internals;
  if (!internals.Ui.SyncState->isChecked() || internals.Interacting)
  {
    return;
  }
  std::vector<bool> keep(internals.Controls.size(), false);
  bool moved = false;
  for (pqPipelineSource* source : Sources())
  {
    if (s && source != s)
    {
      continue;
    }
    vtkSMProxy* proxy = UsableProxy(source);
    if (!proxy)
    {
      continue;
    }
    for (const std::vector<pqKORVACoordinate>& korvaDim : pqKORVASourceInfo::Coordinates(proxy))
    {
      for (const pqKORVACoordinate& coordinate : korvaDim)
      {
        if (!coordinate.InTime && !coordinate.InSpace && coordinate.Described)
        {
          moved = this->FollowCoordinate(proxy, coordinate, s != nullptr, keep) || moved;
        }
      }
    }
    proxy->UpdateVTKObjects();
  }
  if (!s)
  {
    this->DropControlsNotKept(keep);
  }
  pqFixedDimensionControl::alignLabels(internals.Controls);
  // Asked for by the user, or a source led: every source with a control's name takes its value.
  // Otherwise the others keep theirs: one may hold an applied value its views have not run yet,
  // which leads once it has.
  if (!s || moved)
  {
    this->FixedKORVADimsChangedSlot();
  }
}

void pqKORVASync::DropControlsNotKept(const std::vector<bool>& keep)
{
  pqInternals& internals = *this->Internals;
  for (size_t j = internals.Controls.size(); j-- > 0;)
  {
    if (!keep[j])
    {
      delete internals.Controls[j];
      internals.Controls.erase(internals.Controls.begin() + j);
    }
  }
}

bool pqKORVASync::FollowCoordinate(
  vtkSMProxy* proxy, const pqKORVACoordinate& coordinate, bool sourceLeads, std::vector<bool>& keep)
{
  pqInternals& internals = *this->Internals;
  const double value = SourceValue(proxy, coordinate.FlatIndex);
  bool found = false;
  bool moved = false;
  for (size_t j = 0; j < internals.Controls.size(); ++j)
  {
    pqFixedDimensionControl* control = internals.Controls[j];
    if (control->name() == coordinate.Name)
    {
      found = true;
      keep[j] = true;
      control->setBottom(std::min(control->bottom(), coordinate.Min));
      control->setTop(std::max(control->top(), coordinate.Max));
      // The updated source may have been set in its own panel: its value leads.
      if (sourceLeads && control->value() != value)
      {
        control->setvalWithoutpush(value);
        moved = true;
      }
    }
  }
  if (found)
  {
    return moved;
  }
  pqFixedDimensionControl* control = new pqFixedDimensionControl(this);
  control->setName(coordinate.Name);
  control->setBottom(coordinate.Min);
  control->setTop(coordinate.Max);
  control->setval(value);
  control->updateDisplay();
  internals.Controls.push_back(control);
  keep.push_back(true);
  internals.Ui.verticalLayout->addLayout(control);
  QObject::connect(control->slider(), SIGNAL(sliderPressed()), this, SLOT(OnInteraction()));
  QObject::connect(control->slider(), SIGNAL(sliderReleased()), this, SLOT(OffInteraction()));
  return true;
}

void pqKORVASync::FixedKORVADimsChangedSlot()
{
  pqInternals& internals = *this->Internals;
  if (!internals.Ui.SyncState->isChecked())
  {
    return;
  }
  bool moved = false;
  for (pqPipelineSource* source : Sources())
  {
    vtkSMProxy* proxy = UsableProxy(source);
    if (!proxy)
    {
      continue;
    }
    bool changed = false;
    vtkSMPropertyHelper pos(proxy, "KORVADimsPosDataInfo");
    for (const std::vector<pqKORVACoordinate>& korvaDim : pqKORVASourceInfo::Coordinates(proxy))
    {
      for (const pqKORVACoordinate& coordinate : korvaDim)
      {
        for (pqFixedDimensionControl* control : internals.Controls)
        {
          if (control->name() != coordinate.Name ||
            SourceValue(proxy, coordinate.FlatIndex) == control->value())
          {
            continue;
          }
          // An unfilled list would leave zeros before this one: start from the values in use.
          for (unsigned int e = pos.GetNumberOfElements(); e < coordinate.FlatIndex; ++e)
          {
            pos.Set(e, SourceValue(proxy, e));
          }
          pos.Set(coordinate.FlatIndex, control->value());
          changed = true;
        }
      }
    }
    if (changed)
    {
      // Brought up to date here: a source moved while a view was updating would otherwise keep
      // its old output although its properties say otherwise.
      proxy->UpdateVTKObjects();
      source->updatePipeline();
      moved = true;
    }
  }
  if (moved)
  {
    pqKORVALiveUpdate::Show();
  }
}

void pqKORVASync::ConnectSource(pqPipelineSource* source)
{
  if (pqKORVASourceInfo::IsKORVASource(source))
  {
    pqInternals& internals = *this->Internals;
    if (internals.HiddenWhileAlone && this->KORVASourceCount() >= 2)
    {
      internals.HiddenWhileAlone = false;
      this->show();
    }
    QObject::connect(source, SIGNAL(dataUpdated(pqPipelineSource*)), this,
      SLOT(FollowUpdate(pqPipelineSource*)), Qt::UniqueConnection);
  }
}

void pqKORVASync::FollowUpdate(pqPipelineSource* source)
{
  // Updates arrive while a view updates its representations: sources the dock moved then would
  // be marked modified in the middle of that update and never run again. The dock follows once
  // the update is over.
  QPointer<pqPipelineSource> guarded(source);
  QTimer::singleShot(0, this,
    [this, guarded]()
    {
      if (guarded)
      {
        this->updateSliders(guarded);
      }
    });
}

void pqKORVASync::ForgetSources()
{
  pqInternals& internals = *this->Internals;
  for (pqFixedDimensionControl* control : internals.Controls)
  {
    delete control;
  }
  internals.Controls.clear();
  internals.Interacting = false;
  // A new session starts alone.
  QTimer::singleShot(0, this, SLOT(HideWhileAlone()));
}

void pqKORVASync::OnInteraction()
{
  this->Internals->Interacting = true;
}

void pqKORVASync::OffInteraction()
{
  this->Internals->Interacting = false;
}
