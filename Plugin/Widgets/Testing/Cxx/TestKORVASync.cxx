// The synchronisation dock, taken from the loaded plug-in, over real readers.
#include "pqActiveObjects.h"
#include "pqApplicationCore.h"
#include "pqApplyBehavior.h"
#include "pqDockWindowInterface.h"
#include "pqInterfaceTracker.h"
#include "pqObjectBuilder.h"
#include "pqOutputPort.h"
#include "pqPVApplicationCore.h"
#include "pqPipelineSource.h"
#include "pqPropertiesPanel.h"
#include "pqProxyWidget.h"
#include "pqServer.h"
#include "pqServerManagerModel.h"
#include "pqServerResource.h"
#include "pqView.h"
#include "vtkDataObject.h"
#include "vtkPVArrayInformation.h"
#include "vtkPVDataInformation.h"
#include "vtkSMPluginManager.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxyManager.h"
#include "vtkSMSourceProxy.h"
#include "vtkSMViewProxy.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>

#include "KORVAGuiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using korvagui::Pump;
using korvagui::Server;
using korvagui::SetStatus;

pqPipelineSource* OpenReader(const char* file)
{
  const char* dir = std::getenv("KORVA_TEST_DATA");
  const QString path = QString::fromStdString(std::string(dir ? dir : ".") + "/" + file);
  return pqApplicationCore::instance()->getObjectBuilder()->createReader(
    "sources", "KORVAReader", QStringList(path), Server());
}

// Flat index of the coordinate called name in the source, -1 when it has none.
int FlatIndex(pqPipelineSource* source, const char* name)
{
  source->getProxy()->UpdatePropertyInformation();
  vtkSMPropertyHelper names(source->getProxy(), "KORVADimsNameDataInfo");
  for (unsigned int k = 0; k < names.GetNumberOfElements(); ++k)
  {
    if (std::string(names.GetAsString(k)) == name)
    {
      return static_cast<int>(k);
    }
  }
  return -1;
}

double Position(pqPipelineSource* source, int k)
{
  vtkSMPropertyHelper pos(source->getProxy(), "KORVADimsPosDataInfo");
  return static_cast<unsigned int>(k) < pos.GetNumberOfElements() ? pos.GetAsDouble(k) : -1.0;
}

// The value the server side used in its last run.
double Used(pqPipelineSource* source, int k)
{
  vtkSMSourceProxy::SafeDownCast(source->getProxy())->UpdatePipeline();
  source->getProxy()->UpdatePropertyInformation();
  vtkSMPropertyHelper used(source->getProxy(), "FixedDimensionsUsed");
  return static_cast<unsigned int>(k) < used.GetNumberOfElements() ? used.GetAsDouble(k) : -1.0;
}

template <class T>
T* Part(QLayout* control)
{
  for (int i = 0; i < control->count(); ++i)
  {
    if (T* widget = qobject_cast<T*>(control->itemAt(i)->widget()))
    {
      return widget;
    }
  }
  return nullptr;
}

QString Name(QLayout* control)
{
  QGridLayout* grid = control->findChild<QGridLayout*>();
  return grid ? qobject_cast<QLabel*>(grid->itemAt(0)->widget())->text() : QString();
}

/// The one dock of the run, emptied of the sources and controls of earlier cases.
struct Dock
{
  QDockWidget* Widget = nullptr;

  Dock()
  {
    Server();                             // the application comes before any widget
    static QWidget* parent = new QWidget; // lives as long as the dock, to the end of the run
    for (pqDockWindowInterface* dock :
      pqApplicationCore::instance()->interfaceTracker()->interfaces<pqDockWindowInterface*>())
    {
      if (dock->dockArea() == "Right")
      {
        this->Widget = dock->dockWindow(parent);
        EXPECT_EQ(dock->dockWindow(parent), this->Widget) << "one dock per run";
      }
    }
    EXPECT_NE(this->Widget, nullptr);
    this->sync(true);
    pqApplicationCore::instance()->getObjectBuilder()->destroySources(Server());
    Pump();
    EXPECT_EQ(this->count(), 0);
    this->sync(false);
  }
  void sync(bool on) { this->Widget->findChild<QCheckBox*>("SyncState")->setChecked(on); }
  void update()
  {
    this->Widget->findChild<QPushButton*>("addPushButton")->click();
    Pump();
  }
  QLayout* control(const QString& name) const
  {
    QLayout* found = nullptr;
    for (QLayout* control : this->Widget->findChildren<QLayout*>("FixedDimensionControl"))
    {
      if (Name(control) == name)
      {
        EXPECT_EQ(found, nullptr) << "two controls " << name.toStdString();
        found = control;
      }
    }
    return found;
  }
  int count() const { return this->Widget->findChildren<QLayout*>("FixedDimensionControl").size(); }
};

void ExpectRange(QLayout* control, double bottom, double top)
{
  ASSERT_NE(control, nullptr);
  auto validator = qobject_cast<const QDoubleValidator*>(Part<QLineEdit>(control)->validator());
  EXPECT_DOUBLE_EQ(validator->bottom(), bottom);
  EXPECT_DOUBLE_EQ(validator->top(), top);
}

void Move(QLayout* control, int position)
{
  Part<QSlider>(control)->setValue(position);
  Pump(); // the slider reaches the control through a queued connection
}

// Ticks sync, makes the sliders and moves Amp's, over the merged range 0..3, to the middle.
void SyncAndMoveAmpHalfway(Dock& dock)
{
  dock.sync(true);
  dock.update();
  QLayout* amp = dock.control("Amp");
  ExpectRange(amp, 0.0, 3.0);
  Move(amp, 5000);
}

// Coordinate k of source is at value in its panel and in the server's last run.
void ExpectAt(pqPipelineSource* source, int k, double value)
{
  EXPECT_DOUBLE_EQ(Position(source, k), value);
  EXPECT_DOUBLE_EQ(Used(source, k), value);
}
}

TEST(KORVASync, MergedRangeDrivesBothReaders)
{
  Dock dock;
  EXPECT_EQ(dock.Widget->objectName(), "pqKORVASync");
  EXPECT_EQ(dock.Widget->windowTitle(), "KORVA Sync");
  // b first: its top must survive a's, a's bottom must replace b's.
  pqPipelineSource* b = OpenReader("sync_b.korva");
  pqPipelineSource* a = OpenReader("sync_a.korva");
  const int ka = FlatIndex(a, "Amp");
  const int kb = FlatIndex(b, "Amp");
  ASSERT_GE(ka, 0);
  ASSERT_GE(kb, 0);
  SyncAndMoveAmpHalfway(dock); // 1.5, which is 1.0 over sync_a's own range
  ExpectAt(a, ka, 1.5);
  ExpectAt(b, kb, 1.5);
}

TEST(KORVASync, AReaderAndAReconstructionShareAName)
{
  Dock dock;
  pqPipelineSource* a = OpenReader("sync_a.korva");
  // The reconstruction filter on the raw KORVA dims of sync_b (the plate and Amp over 1..3).
  pqPipelineSource* raw = OpenReader("sync_b.korva");
  SetStatus(raw->getProxy(), "VisualizationSpaceStatus", { 0, 1 });
  vtkSMPropertyHelper(raw->getProxy(), "DoReconstruction").Set(0);
  raw->getProxy()->UpdateVTKObjects();
  raw->updatePipeline();
  pqPipelineSource* filter = pqApplicationCore::instance()->getObjectBuilder()->createFilter(
    "filters", "Reconstruction", raw);
  SetStatus(filter->getProxy(), "VisualizationSpaceStatus", { 0 });
  filter->updatePipeline();
  Pump();
  const int ka = FlatIndex(a, "Amp");
  const int kf = FlatIndex(filter, "Amp");
  ASSERT_GE(ka, 0);
  ASSERT_GE(kf, 0);

  SyncAndMoveAmpHalfway(dock);
  EXPECT_DOUBLE_EQ(Position(a, ka), 1.5);
  ExpectAt(filter, kf, 1.5);
}

TEST(KORVASync, UncheckedDoesNothing)
{
  Dock dock;
  pqPipelineSource* a = OpenReader("sync_a.korva");
  pqPipelineSource* b = OpenReader("sync_b.korva");
  dock.update();
  EXPECT_EQ(dock.count(), 0) << "the button is inert while unchecked";

  dock.sync(true);
  dock.update();
  const double beforeA = Position(a, FlatIndex(a, "Amp"));
  const double beforeB = Position(b, FlatIndex(b, "Amp"));
  dock.sync(false);
  Move(dock.control("Amp"), 10000);
  EXPECT_DOUBLE_EQ(Position(a, FlatIndex(a, "Amp")), beforeA);
  EXPECT_DOUBLE_EQ(Position(b, FlatIndex(b, "Amp")), beforeB);
}

TEST(KORVASync, UpdatesWidenAndRebuild)
{
  Dock dock;
  dock.sync(true);
  pqPipelineSource* a = OpenReader("sync_a.korva");
  dock.update();
  QLayout* amp = dock.control("Amp");
  ExpectRange(amp, 0.0, 2.0);
  const int before = dock.count();

  // Not a KORVA source: neither the button nor its updates add anything.
  pqPipelineSource* sphere = pqApplicationCore::instance()->getObjectBuilder()->createSource(
    "sources", "SphereSource", Server());
  vtkSMSourceProxy::SafeDownCast(sphere->getProxy())->UpdatePipeline();
  dock.update();
  EXPECT_EQ(dock.count(), before);

  // A data update of a new reader with the same names widens the same control.
  pqPipelineSource* b = OpenReader("sync_b.korva");
  vtkSMSourceProxy::SafeDownCast(b->getProxy())->UpdatePipeline();
  Pump();
  EXPECT_EQ(dock.control("Amp"), amp);
  ExpectRange(amp, 0.0, 3.0);
  EXPECT_EQ(dock.count(), before);
  dock.update();
  EXPECT_EQ(dock.control("Amp"), amp) << "a rebuild keeps controls whose name remains";

  pqPipelineSource* heat = OpenReader("heat_xml.korva");
  dock.update();
  ASSERT_NE(dock.control("k"), nullptr);

  // Removing a source rebuilds: its own names go, shared ones stay.
  pqApplicationCore::instance()->getObjectBuilder()->destroy(heat);
  Pump();
  EXPECT_EQ(dock.control("k"), nullptr);
  EXPECT_EQ(dock.control("Amp"), amp);
  (void)a;
}

TEST(KORVASync, AnEditInAReaderPanelMovesTheDockAndTheOtherReaders)
{
  Dock dock;
  pqPipelineSource* a = OpenReader("heat_xml.korva");
  pqPipelineSource* b = OpenReader("heat_xml.korva");
  const int kt = FlatIndex(b, "t");
  ASSERT_GE(kt, 0);
  for (pqPipelineSource* source : { a, b })
  {
    SetStatus(source->getProxy(), "VisualizationSpaceStatus", { 0 });
    source->updatePipeline();
  }
  pqActiveObjects::instance().setActiveSource(b);
  pqProxyWidget panel(b->getProxy());
  panel.show();
  Pump();
  dock.sync(true);
  dock.update();
  ASSERT_NE(dock.control("t"), nullptr);

  // t typed in reader b's panel and applied, as the properties panel does; the panel's
  // only control showing b's t value is t's (k starts elsewhere).
  QLineEdit* edit = nullptr;
  for (QLineEdit* candidate : panel.findChildren<QLineEdit*>("ValueEdit"))
  {
    if (std::abs(candidate->text().toDouble() - Position(b, kt)) < 1e-12 && !edit)
    {
      edit = candidate;
    }
  }
  ASSERT_NE(edit, nullptr);
  edit->setText("150");
  QMetaObject::invokeMethod(edit, "editingFinished");
  Pump();
  panel.apply();
  b->setModifiedState(pqProxy::UNMODIFIED);
  b->getProxy()->UpdateVTKObjects();
  b->updatePipeline();
  Pump();

  EXPECT_DOUBLE_EQ(Position(b, kt), 150.0);
  EXPECT_DOUBLE_EQ(Used(b, kt), 150.0);
  EXPECT_DOUBLE_EQ(Part<QLineEdit>(dock.control("t"))->text().toDouble(), 150.0);
  EXPECT_DOUBLE_EQ(Position(a, FlatIndex(a, "t")), 150.0);
  EXPECT_DOUBLE_EQ(Used(a, FlatIndex(a, "t")), 150.0);
  EXPECT_DOUBLE_EQ(edit->text().toDouble(), 150.0);
  EXPECT_EQ(b->modifiedState(), pqProxy::UNMODIFIED);
  dock.sync(false);
  Pump();
  EXPECT_EQ(b->modifiedState(), pqProxy::UNMODIFIED);
}

TEST(KORVASync, StaysOutOfTheWayUntilASecondKORVASource)
{
  Dock dock;
  dock.Widget->show(); // as the window lays it out at start
  pqApplicationCore::instance()->getObjectBuilder()->resetServer(Server());
  Pump();
  EXPECT_TRUE(dock.Widget->isHidden()) << "a new session has no source";
  OpenReader("sync_a.korva");
  Pump();
  EXPECT_TRUE(dock.Widget->isHidden()) << "one source has nothing to synchronise with";
  OpenReader("sync_b.korva");
  Pump();
  EXPECT_FALSE(dock.Widget->isHidden());
}

TEST(KORVASync, AResetSessionForgetsTheSources)
{
  Dock dock;
  OpenReader("sync_a.korva");
  dock.sync(true);
  dock.update();
  ASSERT_NE(dock.control("Amp"), nullptr);
  dock.sync(false);
  pqApplicationCore::instance()->getObjectBuilder()->resetServer(Server());
  Pump();
  EXPECT_EQ(dock.count(), 0);
}

namespace
{
/// Runs the queued slots and brings the views up to date, as their next render would (the
/// offscreen platform has no OpenGL to draw with).
void Settle()
{
  for (int i = 0; i < 3; ++i)
  {
    Pump();
    QThread::msleep(20);
    for (pqView* view :
      pqApplicationCore::instance()->getServerManagerModel()->findItems<pqView*>())
    {
      view->getViewProxy()->Update();
    }
  }
  Pump();
}

/// The value of coordinate name in the source's output as the view last had it computed: the
/// field data of the last run, not what the properties say.
double Rendered(pqPipelineSource* source, const char* name)
{
  vtkPVArrayInformation* info = source->getOutputPort(0)->getDataInformation()->GetArrayInformation(
    name, vtkDataObject::FIELD_ASSOCIATION_NONE);
  return info ? info->GetComponentRange(0)[0] : -1.0;
}

/// The text field of coordinate name in the source's panel of the properties panel.
QLineEdit* PanelField(pqPropertiesPanel& window, pqPipelineSource* source, const QString& name)
{
  for (pqProxyWidget* panel : window.findChildren<pqProxyWidget*>())
  {
    if (panel->proxy() != source->getProxy())
    {
      continue;
    }
    for (QLayout* control : panel->findChildren<QLayout*>("FixedDimensionControl"))
    {
      if (Name(control) == name)
      {
        return Part<QLineEdit>(control);
      }
    }
  }
  return nullptr;
}

/// The user selects the source, types value in its panel's field of coordinate name and, when
/// asked, presses Apply.
void TypeInPanel(
  pqPropertiesPanel& window, pqPipelineSource* source, const char* name, double value, bool apply)
{
  pqActiveObjects::instance().setActiveSource(source);
  Settle();
  QLineEdit* edit = PanelField(window, source, name);
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::number(value));
  QMetaObject::invokeMethod(edit, "editingFinished");
  Settle();
  if (apply)
  {
    window.apply();
    Settle();
  }
}
}

TEST(KORVASync, DockAndPanelEditsLeavePanelsDockPropertiesAndViewInAgreement)
{
  Dock dock;
  // The window's panel with its Apply behaviour: shows, marks unmodified and renders.
  pqPropertiesPanel window;
  pqApplyBehavior applyBehavior;
  applyBehavior.registerPanel(&window);
  window.show();
  pqPipelineSource* a = OpenReader("heat_xml.korva");
  pqPipelineSource* b = OpenReader("heat_xml.korva");
  pqView* view =
    pqApplicationCore::instance()->getObjectBuilder()->createView("RenderView", Server());
  pqActiveObjects::instance().setActiveView(view);
  const int k = FlatIndex(a, "k");
  ASSERT_GE(k, 0);
  ASSERT_EQ(FlatIndex(b, "k"), k);
  vtkSMPropertyHelper minimum(a->getProxy(), "KORVADimsMinRangeDataInfo");
  vtkSMPropertyHelper maximum(a->getProxy(), "KORVADimsMaxRangeDataInfo");
  auto at = [&](double fraction)
  { return minimum.GetAsDouble(k) + fraction * (maximum.GetAsDouble(k) - minimum.GetAsDouble(k)); };
  // The user opens both, sets k apart in each panel and shows them.
  for (pqPipelineSource* source : { a, b })
  {
    pqActiveObjects::instance().setActiveSource(source);
    Settle();
    window.apply();
    Settle();
    ASSERT_NE(source->getRepresentation(view), nullptr);
  }
  TypeInPanel(window, a, "k", at(0.75), true);
  TypeInPanel(window, b, "k", at(0.25), true);

  // Everything that shows source's k says value, nothing is left to apply.
  auto expectAgreement = [&](pqPipelineSource* source, double value, const char* step)
  {
    SCOPED_TRACE(step);
    source->getProxy()->UpdatePropertyInformation();
    EXPECT_DOUBLE_EQ(Position(source, k), value);
    EXPECT_DOUBLE_EQ(
      vtkSMPropertyHelper(source->getProxy(), "FixedDimensionsUsed").GetAsDouble(k), value);
    EXPECT_DOUBLE_EQ(Rendered(source, "k"), value);
    QLineEdit* field = PanelField(window, source, "k");
    ASSERT_NE(field, nullptr);
    EXPECT_DOUBLE_EQ(field->text().toDouble(), value);
    EXPECT_EQ(source->modifiedState(), pqProxy::UNMODIFIED);
  };
  expectAgreement(a, at(0.75), "before the dock");
  expectAgreement(b, at(0.25), "before the dock");

  // The dock takes the value of the first source it meets for both.
  dock.sync(true);
  dock.update();
  Settle();
  ASSERT_NE(dock.control("k"), nullptr);
  const double docked = Part<QLineEdit>(dock.control("k"))->text().toDouble();
  expectAgreement(a, docked, "after Update Sliders");
  expectAgreement(b, docked, "after Update Sliders");

  // An edit applied in one reader's panel moves the dock and the other reader.
  TypeInPanel(window, b, "k", at(0.5), true);
  EXPECT_DOUBLE_EQ(Part<QLineEdit>(dock.control("k"))->text().toDouble(), at(0.5));
  expectAgreement(b, at(0.5), "after Apply in b's panel");
  expectAgreement(a, at(0.5), "after Apply in b's panel");

  // A live edit in a reader's panel does the same without Apply.
  vtkSMPropertyHelper(a->getProxy(), "ContinuousUpdate").Set(1);
  a->getProxy()->UpdateVTKObjects();
  TypeInPanel(window, a, "k", at(0.6), false);
  EXPECT_DOUBLE_EQ(Part<QLineEdit>(dock.control("k"))->text().toDouble(), at(0.6));
  expectAgreement(a, at(0.6), "after a live edit in a's panel");
  expectAgreement(b, at(0.6), "after a live edit in a's panel");

  // A move of the dock's slider reaches both.
  Move(dock.control("k"), 2000);
  Settle();
  const double moved = Part<QLineEdit>(dock.control("k"))->text().toDouble();
  EXPECT_DOUBLE_EQ(moved, at(0.2));
  expectAgreement(a, moved, "after the dock's slider");
  expectAgreement(b, moved, "after the dock's slider");
  dock.sync(false);
  Settle();
}
