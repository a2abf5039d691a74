#include "pqKORVASync.h"

#include "pqFixedDimensionControl.h"
#include "pqKORVASourceInfo.h"

#include <pqApplicationCore.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <vtkSMProperty.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMProxy.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char* const ReadProperties[] = { "KORVA_Dims", "KORVADimsDataInfo", "KORVADimsNameDataInfo",
  "KORVADimsPosDataInfo", "KORVADimsMinRangeDataInfo", "KORVADimsMaxRangeDataInfo",
  "VisualizationTimeStatus", "VisualizationSpaceStatus" };

/// The proxy of a KORVA source that reconstructs and has every property the
/// dock reads, its information pulled from the server; null otherwise.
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
      if (!reported.contains(proxy))
      {
        reported.insert(proxy);
        qWarning() << "KORVA Sync: skipping" << source->getSMName() << "which has no property"
                   << name;
      }
      return nullptr;
    }
  }
  proxy->UpdatePropertyInformation();
  return proxy;
}

/// The value a source holds for flat index k: its own setting, else the value
/// in use on the server, else the lower bound.
double SourceValue(vtkSMProxy* proxy, unsigned int k)
{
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

QList<pqPipelineSource*> Sources()
{
  return pqApplicationCore::instance()->getServerManagerModel()->findItems<pqPipelineSource*>();
}
}

class pqKORVASync::pqInternals
{
public:
  QCheckBox* SyncState = nullptr;
  QPushButton* addPushButton = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  std::vector<pqFixedDimensionControl*> Controls;
  bool Interacting = false;
};

pqKORVASync::pqKORVASync(QWidget* parent, Qt::WindowFlags flags)
  : Superclass(parent, flags)
  , Internals(new pqInternals)
{
  pqInternals& internals = *this->Internals;
  QWidget* content = new QWidget(this);
  if (content->objectName().isEmpty())
  {
    content->setObjectName("pqKORVASync");
  }
  content->resize(555, 491);
  content->setWindowTitle(tr("Form"));

  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(content);
  verticalLayout_2->setObjectName("verticalLayout_2");
  internals.verticalLayout = new QVBoxLayout();
  internals.verticalLayout->setObjectName("verticalLayout");
  // Controls are appended after the spacer, so they gather at the bottom.
  internals.verticalLayout->addItem(
    new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  verticalLayout_2->addLayout(internals.verticalLayout);

  QHBoxLayout* horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName("horizontalLayout");
  internals.SyncState = new QCheckBox(tr("Sync Fixed Dimensions"), content);
  internals.SyncState->setObjectName("SyncState");
  internals.addPushButton = new QPushButton(tr("Update Sliders"), content);
  internals.addPushButton->setObjectName("addPushButton");
  horizontalLayout->addWidget(internals.SyncState);
  horizontalLayout->addWidget(internals.addPushButton);
  verticalLayout_2->addLayout(horizontalLayout);

  this->setWidget(content);
  this->setWindowTitle(tr("KORVA Sync"));

  QObject::connect(internals.addPushButton, SIGNAL(clicked()), this, SLOT(updateSliders()));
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
}

pqKORVASync::~pqKORVASync() = default;

void pqKORVASync::updateSliders(pqPipelineSource* s)
{
  pqInternals& internals = *this->Internals;
  if (!internals.SyncState->isChecked() || internals.Interacting)
  {
    return;
  }
  std::vector<bool> keep(internals.Controls.size(), false);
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
    const int nbKORVADims = vtkSMPropertyHelper(proxy, "KORVA_Dims").GetAsInt(0);
    vtkSMPropertyHelper counts(proxy, "KORVADimsDataInfo");
    vtkSMPropertyHelper names(proxy, "KORVADimsNameDataInfo");
    vtkSMPropertyHelper minimum(proxy, "KORVADimsMinRangeDataInfo");
    vtkSMPropertyHelper maximum(proxy, "KORVADimsMaxRangeDataInfo");
    unsigned int k = 0;
    for (int i = 0; i < nbKORVADims && static_cast<unsigned int>(i) < counts.GetNumberOfElements();
         ++i)
    {
      const int nbCoordinates = counts.GetAsInt(i);
      if (pqKORVASourceInfo::IsKORVADimOn(proxy, "VisualizationTimeStatus", i) ||
        pqKORVASourceInfo::IsKORVADimOn(proxy, "VisualizationSpaceStatus", i))
      {
        k += nbCoordinates;
        continue;
      }
      for (int c = 0; c < nbCoordinates; ++c, ++k)
      {
        if (k >= names.GetNumberOfElements() || k >= minimum.GetNumberOfElements() ||
          k >= maximum.GetNumberOfElements())
        {
          continue;
        }
        const QString name = QString::fromUtf8(names.GetAsString(k));
        const double low = minimum.GetAsDouble(k);
        const double high = maximum.GetAsDouble(k);
        bool found = false;
        for (size_t j = 0; j < internals.Controls.size(); ++j)
        {
          pqFixedDimensionControl* control = internals.Controls[j];
          if (control->name() == name)
          {
            found = true;
            keep[j] = true;
            control->setBottom(std::min(control->bottom(), low));
            control->setTop(std::max(control->top(), high));
            // The updated source may have been set in its own panel: its value leads.
            if (s)
            {
              control->setvalWithoutpush(SourceValue(proxy, k));
            }
          }
        }
        if (found)
        {
          continue;
        }
        pqFixedDimensionControl* control = new pqFixedDimensionControl(this);
        control->setName(name);
        control->setBottom(low);
        control->setTop(high);
        control->setval(SourceValue(proxy, k));
        control->updateDisplay();
        internals.Controls.push_back(control);
        keep.push_back(true);
        internals.verticalLayout->addLayout(control);
        QObject::connect(control->slider(), SIGNAL(sliderPressed()), this, SLOT(OnInteraction()));
        QObject::connect(control->slider(), SIGNAL(sliderReleased()), this, SLOT(OffInteraction()));
      }
    }
    proxy->UpdateVTKObjects();
  }
  if (s)
  {
    this->FixedKORVADimsChangedSlot();
    return;
  }
  for (size_t j = internals.Controls.size(); j-- > 0;)
  {
    if (!keep[j])
    {
      delete internals.Controls[j];
      internals.Controls.erase(internals.Controls.begin() + j);
    }
  }
}

void pqKORVASync::FixedKORVADimsChangedSlot()
{
  pqInternals& internals = *this->Internals;
  if (!internals.SyncState->isChecked())
  {
    return;
  }
  for (pqFixedDimensionControl* control : internals.Controls)
  {
    const QString name = control->name();
    const double value = control->value();
    for (pqPipelineSource* source : Sources())
    {
      vtkSMProxy* proxy = UsableProxy(source);
      if (!proxy)
      {
        continue;
      }
      vtkSMPropertyHelper names(proxy, "KORVADimsNameDataInfo");
      vtkSMPropertyHelper pos(proxy, "KORVADimsPosDataInfo");
      for (unsigned int k = 0; k < names.GetNumberOfElements(); ++k)
      {
        if (QString::fromUtf8(names.GetAsString(k)) != name)
        {
          continue;
        }
        // An unfilled list would leave zeros before k: start from the values in use.
        for (unsigned int e = pos.GetNumberOfElements(); e < k; ++e)
        {
          pos.Set(e, SourceValue(proxy, e));
        }
        pos.Set(k, value);
      }
      proxy->UpdateVTKObjects();
    }
  }
  pqApplicationCore::instance()->render();
}

void pqKORVASync::ConnectSource(pqPipelineSource* source)
{
  if (pqKORVASourceInfo::IsKORVASource(source))
  {
    QObject::connect(source, SIGNAL(dataUpdated(pqPipelineSource*)), this,
      SLOT(updateSliders(pqPipelineSource*)), Qt::UniqueConnection);
  }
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
}

void pqKORVASync::OnInteraction()
{
  this->Internals->Interacting = true;
}

void pqKORVASync::OffInteraction()
{
  this->Internals->Interacting = false;
}
