// The reader's panel widgets on a real application core with the plug-in loaded.
#include "pqFixedDimensionControl.h"
#include "pqKORVASourceInfo.h"

#include "pqActiveObjects.h"
#include "pqApplicationCore.h"
#include "pqApplyBehavior.h"
#include "pqDataRepresentation.h"
#include "pqInterfaceTracker.h"
#include "pqObjectBuilder.h"
#include "pqOutputPort.h"
#include "pqPVApplicationCore.h"
#include "pqPipelineSource.h"
#include "pqPropertiesPanel.h"
#include "pqPropertyWidget.h"
#include "pqPropertyWidgetInterface.h"
#include "pqProxyWidget.h"
#include "pqReloadFilesReaction.h"
#include "pqServer.h"
#include "pqServerManagerModel.h"
#include "pqServerResource.h"
#include "pqStandardPropertyWidgetInterface.h"
#include "pqView.h"
#include "vtkDataObject.h"
#include "vtkNew.h"
#include "vtkPVArrayInformation.h"
#include "vtkPVDataInformation.h"
#include "vtkPVXMLElement.h"
#include "vtkSMPVRepresentationProxy.h"
#include "vtkSMParaViewPipelineController.h"
#include "vtkSMPluginManager.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxyManager.h"
#include "vtkSMSessionProxyManager.h"
#include "vtkSMSourceProxy.h"
#include "vtkSMTransferFunctionManager.h"
#include "vtkSMViewProxy.h"
#include "vtkSmartPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "KORVAGuiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using korvagui::Pump;
using korvagui::Server;

// Builds the path from the KORVA_TEST_DATA directory, or from the current directory when the
// variable is unset, so "heat_xml.korva" then becomes "./heat_xml.korva". The detach test also
// compares a window title with this string, so a change in its form shows up there.
std::string DataFile(const char* name)
{
  // getenv returns null for an unset variable, and building a std::string from null is undefined,
  // hence the test of dir before the conversion.
  const char* dir = std::getenv("KORVA_TEST_DATA");
  return std::string(dir ? dir : ".") + "/" + name;
}

// A source together with a proxy widget built for it, and the lookups the tests need. The widget
// is owned and goes with the struct; Source is a plain pointer, so ending a Panel leaves the
// reader or filter in the application. The unique_ptr makes the struct movable but not copyable.
struct Panel
{
  pqPipelineSource* Source = nullptr;
  std::unique_ptr<pqProxyWidget> Widget;

  vtkSMProxy* proxy() const { return this->Source->getProxy(); }
  // Searches the whole widget tree by object name. A missing child is recorded as a failure, yet
  // the test goes on and gets null, so a caller that dereferences the result at once relies on the
  // child being there.
  template <class T>
  T* find(const char* name) const
  {
    T* child = this->Widget->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QTreeWidget* space() const { return this->find<QTreeWidget>("VisualizationSpaceStatus"); }
  QTreeWidget* time() const { return this->find<QTreeWidget>("VisualizationTimeStatus"); }
  // Matches the label exactly, over hidden boxes too, and treats absence as a normal answer. The
  // reconstruction panel test needs that to show that a box does not exist.
  QCheckBox* checkBoxOrNull(const QString& text) const
  {
    for (QCheckBox* box : this->Widget->findChildren<QCheckBox*>())
    {
      if (box->text() == text)
      {
        return box;
      }
    }
    return nullptr;
  }
  // Like checkBoxOrNull, but absence is a test failure. The failure does not stop the test, so
  // null still comes back and callers assert before they click.
  QCheckBox* checkBox(const QString& text) const
  {
    QCheckBox* box = this->checkBoxOrNull(text);
    if (!box)
    {
      ADD_FAILURE() << text.toStdString();
    }
    return box;
  }
  // The controls are looked up anew at each call because the panel adds and removes them as the
  // choice changes; a list kept from before a change may hold dead pointers. The tests index the
  // result in coordinate order, for instance t at 0 and k at 1 when (x, y) is the space.
  std::vector<QLayout*> controls() const
  {
    auto list = this->Widget->findChildren<QLayout*>("FixedDimensionControl");
    return std::vector<QLayout*>(list.begin(), list.end());
  }
  // Condenses a status property of the proxy into one character per entry. The elements come in
  // pairs of name and status, so the loop starts at 1 and steps by 2: a, 1, b, 0, c, 1 gives
  // "101". It shows what has reached the proxy, whereas Checks shows what the tree displays.
  std::string status(const char* property) const
  {
    vtkSMPropertyHelper helper(this->proxy(), property);
    std::string text;
    for (unsigned int i = 1; i < helper.GetNumberOfElements(); i += 2)
    {
      text += helper.GetAsString(i);
    }
    return text;
  }
};

pqPipelineSource* OpenReader(const char* file)
{
  return pqApplicationCore::instance()->getObjectBuilder()->createReader(
    "sources", "KORVAReader", QStringList(QString::fromStdString(DataFile(file))), Server());
}

// Makes the source active before its widget is built, as when a user selects it, then shows the
// advanced properties too, so that tests can reach every box. The final Pump lets slots queued
// during construction run before the caller looks at the panel.
Panel PanelOn(pqPipelineSource* source)
{
  Panel panel;
  panel.Source = source;
  pqActiveObjects::instance().setActiveSource(panel.Source);
  panel.Widget.reset(new pqProxyWidget(panel.proxy()));
  panel.Widget->filterWidgets(true);
  panel.Widget->show();
  Pump();
  return panel;
}

Panel OpenPanel(const char* file)
{
  return PanelOn(OpenReader(file));
}

/// A reconstruction filter over the raw meshes of the given KORVA dims of heat_xml.korva.
pqPipelineSource* ReconstructionOverRaw(pqPipelineSource* raw, const std::vector<int>& dims)
{
  // The reader has to run with raw output and the chosen dims before the filter is created on it,
  // because the filter learns its KORVA dims from what its input hands over.
  vtkSMPropertyHelper(raw->getProxy(), "DoReconstruction").Set(0);
  korvagui::SetStatus(raw->getProxy(), "VisualizationSpaceStatus", dims);
  raw->updatePipeline();
  pqPipelineSource* filter = pqApplicationCore::instance()->getObjectBuilder()->createFilter(
    "filters", "Reconstruction", raw);
  // Makes the filter describe its dims now, without running it, so that a panel built next finds
  // them.
  vtkSMSourceProxy::SafeDownCast(filter->getProxy())->UpdatePipelineInformation();
  return filter;
}

// Brings the check marks to a known state: everything is unchecked first, then the listed items
// are checked one at a time. The order counts, since the panel's rules judge each new check
// against those already made: on heat_xml { 0, 1, 2 } ends as "110" but { 2, 0, 1 } as "101".
void SetChecks(QTreeWidget* tree, const std::vector<int>& order)
{
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
  {
    tree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // Pumping after each single change lets the panel's queued reactions finish before the next
    // one, as they would between two clicks of a user.
    Pump();
  }
  for (int i : order)
  {
    tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
    Pump();
  }
}

// One character per top-level item in tree order, '1' for anything but unchecked, so a partially
// checked item would count as checked too.
std::string Checks(QTreeWidget* tree)
{
  std::string text;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
  {
    text += tree->topLevelItem(i)->checkState(0) == Qt::Unchecked ? '0' : '1';
  }
  return text;
}

// Same layout as Checks, with '1' for an item the user may still change. The time rule disables
// the other items once one is chosen, which reads as "010" for the middle one.
std::string Enabled(QTreeWidget* tree)
{
  std::string text;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
  {
    text += tree->topLevelItem(i)->isDisabled() ? '0' : '1';
  }
  return text;
}
}

// Checks how value, slider and text follow each other. The slider has 10000 steps over the range,
// so position p stands for Min + p / 10000 * (Max - Min): 2500 over -1..1 gives -0.5, and the
// value 3 over 2..4 gives (3 - 2) / 2 * 10000 = 5000.
TEST(FixedDimensionControl, ValueSliderTextTable)
{
  // Widgets need a running application, which the first call of Server() sets up; each test starts
  // this way so that it can also run alone.
  Server();
  struct Case
  {
    double Min, Max;
    bool FromSlider;
    // A slider position when FromSlider is set, otherwise a value handed to setval.
    double Input;
    double Value;
    int Slider;
    const char* Text;
  };
  // A third of 0..1 lands on position 3333 and keeps its full precision as value, while the text
  // is cut to 8 significant digits. In the empty range 5..5 the slider is moved to 7000 and must
  // return to 0, where no division by the zero width may spoil the value.
  const Case cases[] = {
    { 2.0, 4.0, false, 3.0, 3.0, 5000, "3" }, { -1.0, 1.0, true, 2500, -0.5, 2500, "-0.5" },
    { 0.0, 1.0, false, 1.0 / 3.0, 1.0 / 3.0, 3333, "0.33333333" },
    { 5.0, 5.0, true, 7000, 5.0, 0, "5" },     // empty range: every position is Min
    { 0.0, 1.0, false, 2.0, 2.0, 10000, "2" }, // outside: slider at its end
  };
  for (const Case& c : cases)
  {
    pqFixedDimensionControl control(nullptr);
    // The spy is attached before the range is set, so a notice sent by setBottom or setTop would
    // be counted as well and break the expected number.
    QSignalSpy spy(&control, SIGNAL(valChanged(double)));
    control.setBottom(c.Min);
    control.setTop(c.Max);
    if (c.FromSlider)
    {
      control.slider()->setValue(static_cast<int>(c.Input));
      Pump(); // the slider reaches setval through a queued connection
    }
    else
    {
      // setval acts at once and keeps a value outside the range: 2 in 0..1 stays 2 while the
      // slider stops at 10000. Typed text is clamped instead, as the next test shows.
      control.setval(c.Input);
    }
    EXPECT_DOUBLE_EQ(control.value(), c.Value) << c.Text;
    EXPECT_EQ(control.slider()->value(), c.Slider) << c.Text;
    EXPECT_EQ(control.valueEdit()->text().toStdString(), c.Text);
    EXPECT_EQ(spy.count(), c.Value != 0.5 ? 1 : 0) << c.Text;
    control.setval(c.Value); // the same value: no notice
    // This call changes value and text without emitting valChanged, so the count below must stand
    // still although the text moves to Min.
    control.setvalWithoutpush(c.Min);
    EXPECT_EQ(spy.count(), c.Value != 0.5 ? 1 : 0) << c.Text;
    EXPECT_EQ(control.valueEdit()->text(), QString::number(c.Min, 'g', 8));
  }
  pqFixedDimensionControl control(nullptr);
  control.setUnit("");
  EXPECT_TRUE(control.unitLabel()->isHidden());
  control.setUnit("s");
  EXPECT_FALSE(control.unitLabel()->isHidden());
  EXPECT_EQ(control.unitLabel()->text(), "s");
}

// Typing a number and pressing Return keeps the value inside 0..200: 500 becomes 200 and -5
// becomes 0. Exponents are understood, so 1e3 is read as 1000 and clamped to 200. The text must be
// corrected along with the value.
TEST(FixedDimensionControl, TypedValuesOutOfRangeAreClamped)
{
  Server();
  pqFixedDimensionControl control(nullptr);
  control.setBottom(0.0);
  control.setTop(200.0);
  control.setval(100.0);
  // Attached after the starting value of 100 is set, so that this first change is not counted.
  QSignalSpy spy(&control, SIGNAL(valChanged(double)));
  struct Case
  {
    const char* Typed;
    double Value;
  };
  // The order of the entries makes each one a real change: 100 to 200, 200 to 0, 0 to 200, 200 to
  // 150. That gives the four notices expected at the end; with 500 and 1e3 next to each other the
  // second would change nothing.
  for (const Case& c :
    { Case{ "500", 200.0 }, Case{ "-5", 0.0 }, Case{ "1e3", 200.0 }, Case{ "150", 150.0 } })
  {
    control.valueEdit()->setFocus();
    control.valueEdit()->setText(c.Typed);
    // setText alone does not finish an edit. The Return key does, and it has to work for 500 as
    // well as for 150 although the first lies outside the range.
    QTest::keyClick(control.valueEdit(), Qt::Key_Return);
    Pump();
    EXPECT_DOUBLE_EQ(control.value(), c.Value) << c.Typed;
    EXPECT_DOUBLE_EQ(control.valueEdit()->text().toDouble(), c.Value) << c.Typed;
  }
  EXPECT_EQ(spy.count(), 4);
}

TEST(SpaceTimeSelector, InterfacesRegisteredInOrder)
{
  Server();
  QStringList names;
  for (pqPropertyWidgetInterface* iface :
    pqApplicationCore::instance()->interfaceTracker()->interfaces<pqPropertyWidgetInterface*>())
  {
    // The interface class is not a QObject itself, so the object name is reached by a cross cast;
    // implementations that are no QObject are left out of the list.
    if (auto* object = dynamic_cast<QObject*>(iface))
    {
      names << object->objectName();
    }
  }
  const QStringList ours = { "pqPointCellDataSelector", "pqSpaceTimeSelector",
    "pqComputeDerivativesWidgetDecorator" };
  const int first = names.indexOf(ours[0]);
  ASSERT_GE(first, 0) << names.join(",").toStdString();
  // Taking three names from the first one on checks order and adjacency in one go: a foreign
  // interface between ours would fail here, while others before or after them do no harm.
  EXPECT_EQ(names.mid(first, 3), ours);
}

// The limit counts coordinates, not items: item 0 brings x and y, t and k bring one each. Items 0
// and 1 make three and stay; item 2 would be the fourth and is unchecked again. Starting with k,
// the three are full after (x, y), so this time t is refused.
TEST(SpaceTimeSelector, SpaceRuleKeepsAtMostThreeCoordinates)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva"); // KORVA dims: (x, y), t, k
  QTreeWidget* space = panel.space();
  ASSERT_EQ(space->topLevelItemCount(), 3);
  // The time is cleared first because an item used as time is refused as space, which would blur
  // the counting tested here.
  SetChecks(panel.time(), {});
  auto* message = panel.find<QLabel>("RuleMessage");
  ASSERT_NE(message, nullptr);
  SetChecks(space, { 0, 1 });
  EXPECT_TRUE(message->isHidden());
  SetChecks(space, { 0, 1, 2 });
  EXPECT_EQ(Checks(space), "110");
  // The panel says which item went and why.
  EXPECT_FALSE(message->isHidden());
  EXPECT_TRUE(message->text().contains(space->topLevelItem(2)->text(0)))
    << message->text().toStdString();
  EXPECT_TRUE(message->text().contains("at most 3 coordinates")) << message->text().toStdString();
  SetChecks(space, { 2, 0, 1 });
  EXPECT_EQ(Checks(space), "101");
  EXPECT_TRUE(message->text().contains(space->topLevelItem(1)->text(0)))
    << message->text().toStdString();
  // The check marks reach the proxy's property through apply, so the status is read after it.
  panel.Widget->apply();
  EXPECT_EQ(panel.status("VisualizationSpaceStatus"), "101");

  // Without reconstruction any set may be checked; back on, the limit returns.
  QCheckBox* doReconstruction = panel.checkBox("Do Reconstruction");
  ASSERT_NE(doReconstruction, nullptr);
  // Switching reconstruction off lifts the limit and disables the second tab and the fixed values,
  // since raw meshes need neither. Switching it on again has to apply the limit to marks made in
  // the meantime, so "111" falls back to "110".
  doReconstruction->click();
  Pump();
  auto* tabs = panel.find<QTabWidget>("tabWidget2");
  EXPECT_FALSE(tabs->widget(1)->isEnabled());
  EXPECT_FALSE(panel.find<QGroupBox>("FixedDimensionsBox")->isEnabled());
  SetChecks(space, { 0, 1, 2 });
  EXPECT_EQ(Checks(space), "111");
  doReconstruction->click();
  Pump();
  EXPECT_EQ(Checks(space), "110");
  EXPECT_TRUE(tabs->widget(1)->isEnabled());
}

// Walks through the refusals between the two trees: a time of two coordinates, a time already in
// space, and a space item already in time. Each must undo the check and give its own reason, and
// an accepted choice must hide the message again.
TEST(SpaceTimeSelector, TimeRuleOneCoordinateNotInSpace)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva");
  QTreeWidget* space = panel.space();
  QTreeWidget* time = panel.time();
  auto* message = panel.find<QLabel>("RuleMessage");
  ASSERT_NE(message, nullptr);
  // isVisibleTo asks whether the label would show if its parent did, so the answer does not depend
  // on whether the tab or window around it is on screen.
  auto says = [message](const char* why)
  { return message->isVisibleTo(message->parentWidget()) && message->text().contains(why); };
  SetChecks(space, { 2 });
  SetChecks(time, { 0 }); // two coordinates
  EXPECT_EQ(Checks(time), "000");
  EXPECT_TRUE(says("one coordinate")) << message->text().toStdString();
  SetChecks(time, { 2 }); // in space
  EXPECT_EQ(Checks(time), "000");
  EXPECT_TRUE(says("in the visualization space")) << message->text().toStdString();
  SetChecks(time, { 1 });
  EXPECT_EQ(Checks(time), "010");
  EXPECT_TRUE(message->isHidden());
  // With t chosen the other items are disabled, since the time takes one item. Unchecking t
  // further down must enable all three again.
  EXPECT_EQ(Enabled(time), "010");
  // SetChecks first clears the space, so k is gone by the time t is refused, and the result is
  // "000" rather than "001".
  SetChecks(space, { 1 }); // in time: refused
  EXPECT_EQ(Checks(space), "000");
  EXPECT_TRUE(says("is the visualization time")) << message->text().toStdString();
  time->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  Pump();
  EXPECT_EQ(Enabled(time), "111");
  SetChecks(time, { 1 });
  SetChecks(space, { 0 });
  panel.Widget->apply();
  EXPECT_EQ(panel.status("VisualizationSpaceStatus"), "100");
  EXPECT_EQ(panel.status("VisualizationTimeStatus"), "010");
}

// Checks which coordinates get a control and which value each side holds. A coordinate has a
// control as long as it is neither in space nor time; its value lives in the control, in the
// proxy's property and in the server, and the steps below set these apart on purpose.
TEST(SpaceTimeSelector, FixedControlsFollowTheChoiceAndTheServer)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva");
  SetChecks(panel.time(), {});
  SetChecks(panel.space(), {});
  auto* box = panel.find<QGroupBox>("FixedDimensionsBox");
  ASSERT_EQ(panel.controls().size(), 4u); // x, y, t, k
  // These arrays are indexed by flat coordinate number, not by KORVA dim: x is 0, y is 1, t is 2
  // and k is 3.
  vtkSMPropertyHelper mins(panel.proxy(), "KORVADimsMinRangeDataInfo");
  vtkSMPropertyHelper maxs(panel.proxy(), "KORVADimsMaxRangeDataInfo");
  vtkSMPropertyHelper positions(panel.proxy(), "KORVADimsPosDataInfo");
  // Before any edit each position is the middle of its range, for example 26 for k over 1..51.
  for (unsigned int k = 0; k < 4; ++k)
  {
    const double middle = 0.5 * (mins.GetAsDouble(k) + maxs.GetAsDouble(k));
    EXPECT_DOUBLE_EQ(positions.GetAsDouble(k), middle) << k;
  }
  // Space (x, y) leaves t and k fixed; making t the time then leaves k alone.
  SetChecks(panel.space(), { 0 });
  EXPECT_EQ(panel.controls().size(), 2u);
  SetChecks(panel.time(), { 1 });
  ASSERT_EQ(panel.controls().size(), 1u);
  EXPECT_FALSE(box->isHidden());

  // The k slider: without continuous update the server keeps its value.
  auto* slider = qobject_cast<QSlider*>(panel.controls()[0]->itemAt(1)->widget());
  ASSERT_NE(slider, nullptr);
  panel.Widget->apply();
  vtkSMSourceProxy::SafeDownCast(panel.proxy())->UpdatePipeline();
  Pump();
  slider->setValue(2500);
  Pump();
  // k runs over 1..51, so position 2500 means 1 + 0.25 * 50 = 13.5.
  const double quarter = 1.0 + 0.25 * 50.0;
  EXPECT_DOUBLE_EQ(positions.GetAsDouble(3), quarter);
  // Information properties keep the last answer of the server until they are fetched again, so
  // each comparison with FixedDimensionsUsed needs this call first.
  panel.proxy()->UpdatePropertyInformation();
  vtkSMPropertyHelper used(panel.proxy(), "FixedDimensionsUsed");
  ASSERT_EQ(used.GetNumberOfElements(), 4u);
  // The proxy already holds 13.5 here, but without continuous update the server was not run with
  // it.
  EXPECT_NE(used.GetAsDouble(3), quarter);
  vtkSMPropertyHelper(panel.proxy(), "ContinuousUpdate").Set(1);
  // With continuous update on, the move alone brings the middle of the range, 1 + 0.5 * 50 = 26,
  // to the server; there is no apply in between.
  slider->setValue(5000);
  Pump();
  panel.proxy()->UpdatePropertyInformation();
  EXPECT_DOUBLE_EQ(used.GetAsDouble(3), 26.0);

  // After an update the control shows the value the server used, and writes nothing.
  vtkSMPropertyHelper(panel.proxy(), "ContinuousUpdate").Set(0);
  vtkSMPropertyHelper(panel.proxy(), "KORVADimsPosDataInfo").Set(3, 11.0);
  panel.proxy()->UpdateVTKObjects();
  positions.Set(3, 40.0); // client side only
  // The time stamp is taken after the client value was set to 40, so any later write to the
  // property, even of an equal value, would show as a difference.
  const vtkMTimeType before = panel.proxy()->GetProperty("KORVADimsPosDataInfo")->GetMTime();
  vtkSMSourceProxy::SafeDownCast(panel.proxy())->UpdatePipeline();
  Pump();
  EXPECT_DOUBLE_EQ(panel.controls()[0]->property("val").toDouble(), 11.0);
  EXPECT_EQ(panel.proxy()->GetProperty("KORVADimsPosDataInfo")->GetMTime(), before);

  // Space holds x, y and k, time holds t: no coordinate is left to fix, and the empty group is
  // hidden.
  SetChecks(panel.space(), { 0, 2 });
  EXPECT_TRUE(panel.controls().empty());
  EXPECT_TRUE(box->isHidden());
}

namespace
{
/// The top-level windows holding a detached "Fixed Dimensions" group, shown or not.
std::vector<QWidget*> DetachedWindows()
{
  // A window removed through deleteLater still exists until its deferred delete event is
  // delivered. Delivering these events first keeps a closed window out of the result.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
  {
    if (widget->objectName() == "Fixed Dimentions")
    {
      windows.push_back(widget);
    }
  }
  return windows;
}

// Reads the control's Qt property "val". A control without that property would give 0, because an
// invalid QVariant converts to 0.
double Value(QLayout* control)
{
  return control->property("val").toDouble();
}

// Relies on the slider being the second item of the control's layout. A different widget there
// gives a failure and null, but the test goes on.
QSlider* SliderOf(QLayout* control)
{
  auto* slider = qobject_cast<QSlider*>(control->itemAt(1)->widget());
  EXPECT_NE(slider, nullptr);
  return slider;
}
}

// The group can move into a window of its own and back without losing its controls, their values
// or their link to the proxy. The loop runs the round trip twice, once for each way back, and the
// end covers a panel that goes away while its group is detached.
TEST(SpaceTimeSelector, FixedDimensionsDetachAndComeBack)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva"); // KORVA dims: (x, y), t, k
  SetChecks(panel.time(), {});
  SetChecks(panel.space(), { 0 });
  ASSERT_EQ(panel.controls().size(), 2u); // t, k
  auto* box = panel.find<QGroupBox>("FixedDimensionsBox");
  SliderOf(panel.controls()[1])->setValue(2500); // k
  Pump();
  const double quarter = 1.0 + 0.25 * 50.0;
  ASSERT_DOUBLE_EQ(Value(panel.controls()[1]), quarter);

  for (const bool closeTheWindow : { true, false })
  {
    // The signal is emitted directly, which stands for a user's click; setChecked would change the
    // box without emitting clicked.
    box->clicked(true); // the group's check box
    Pump();
    std::vector<QWidget*> windows = DetachedWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle().toStdString(), DataFile("heat_xml.korva"));
    // The group itself was moved into the window rather than copied, so box and the panel's
    // lookups keep working while it is detached.
    EXPECT_EQ(box->window(), windows[0]);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked());
    ASSERT_EQ(panel.controls().size(), 2u);
    EXPECT_DOUBLE_EQ(Value(panel.controls()[1]), quarter);

    // The detached controls still drive the proxy.
    SliderOf(panel.controls()[0])->setValue(closeTheWindow ? 5000 : 10000); // t
    Pump();
    const double time = closeTheWindow ? 100.0 : 200.0;
    // Flat index 2 is t, after x and y.
    EXPECT_DOUBLE_EQ(
      vtkSMPropertyHelper(panel.proxy(), "KORVADimsPosDataInfo").GetAsDouble(2), time);

    // Back by the window's close button, or by the check box again.
    if (closeTheWindow)
    {
      windows[0]->close();
    }
    else
    {
      box->clicked(true);
    }
    Pump();
    EXPECT_TRUE(DetachedWindows().empty());
    EXPECT_EQ(box->window(), panel.Widget->window());
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(panel.controls().size(), 2u);
    EXPECT_DOUBLE_EQ(Value(panel.controls()[0]), time);
    EXPECT_DOUBLE_EQ(Value(panel.controls()[1]), quarter);
  }

  // A panel closed while its group is detached takes the window with it.
  box->clicked(true);
  Pump();
  ASSERT_EQ(DetachedWindows().size(), 1u);
  // Destroys the panel's widget while the group sits in another window, so the panel has to clean
  // up a window that is not among its visible contents.
  panel.Widget.reset();
  Pump();
  EXPECT_TRUE(DetachedWindows().empty());
}

TEST(SpaceTimeSelector, AReaderOpenedInTheWindowStartsWithItsFirstKORVADim)
{
  Server();
  // The application's own panel: it builds the selector while the builder registers the
  // reader, before the reader's creation is announced.
  pqPropertiesPanel window;
  window.show();
  // The window exists before the reader, so the panel is built during the reader's creation. The
  // expected "100" shows that the default space survives this order of events.
  pqPipelineSource* reader = OpenReader("heat_xml.korva");
  Pump();
  auto* space = window.findChild<QTreeWidget*>("VisualizationSpaceStatus");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(Checks(space), "100");
  EXPECT_EQ(window.findChildren<QLayout*>("FixedDimensionControl").size(), 2); // t, k
  window.apply();
  Pump();
  reader->updatePipeline();
  // The point count ties the check marks to the result: an apply that did not pass on the default
  // space would leave every coordinate fixed and give a single point.
  EXPECT_EQ(reader->getOutputPort(0)->getDataInformation()->GetNumberOfPoints(),
    400); // the 20 x 20 mesh, not one point
}

/// A reader made as Python makes it, with KORVA dim 0 as space and 1 as time, updated.
pqPipelineSource* ScriptedReader(const char* file)
{
  vtkSmartPointer<vtkSMProxy> proxy;
  // NewProxy hands over a reference, which TakeReference adopts; a plain assignment would add a
  // second one and leak the proxy.
  proxy.TakeReference(Server()->proxyManager()->NewProxy("sources", "KORVAReader"));
  vtkNew<vtkSMParaViewPipelineController> controller;
  controller->PreInitializeProxy(proxy);
  // The file name is set and sent between the two initialisation steps, so that the second can
  // choose defaults with the file already known.
  vtkSMPropertyHelper(proxy, "FileName").Set(DataFile(file).c_str());
  proxy->UpdateVTKObjects();
  controller->PostInitializeProxy(proxy);
  controller->RegisterPipelineProxy(proxy);
  korvagui::SetStatus(proxy, "VisualizationSpaceStatus", { 0 });
  korvagui::SetStatus(proxy, "VisualizationTimeStatus", { 1 });
  // Python writes the time pairs in its own order.
  vtkSMPropertyHelper time(proxy, "VisualizationTimeStatus");
  // The pairs are copied before any is written, since the loop below overwrites the property it
  // would otherwise read from.
  std::vector<std::string> pairs;
  for (unsigned int e = 0; e < time.GetNumberOfElements(); ++e)
  {
    pairs.push_back(time.GetAsString(e));
  }
  // Reverses the order of the pairs while each name stays ahead of its status. With six elements,
  // positions 0 and 1 receive 4 and 5, positions 2 and 3 keep theirs, and 4 and 5 receive 0 and 1.
  // Code that matches by position instead of name would then pick the wrong time.
  for (unsigned int e = 0; e + 1 < pairs.size(); e += 2)
  {
    time.Set(e, pairs[pairs.size() - 2 - e].c_str());
    time.Set(e + 1, pairs[pairs.size() - 1 - e].c_str());
  }
  proxy->UpdateVTKObjects();
  vtkSMSourceProxy::SafeDownCast(proxy)->UpdatePipeline();
  // The application's wrapper exists because the proxy was registered above; an unregistered proxy
  // would not be found in the model.
  return pqApplicationCore::instance()->getServerManagerModel()->findItem<pqPipelineSource*>(proxy);
}

// Building a panel must not write to the proxy: the reader was already updated by the script, so
// any such write would light up the Apply button. The second half separates a live move, which
// leaves nothing pending, from an ordinary one, which does.
TEST(SpaceTimeSelector, NothingPendingUntilTheUserChangesSomething)
{
  Server();
  pqPropertiesPanel window;
  window.show();
  pqPipelineSource* reader = ScriptedReader("heat_xml.korva");
  Pump();
  auto* apply = window.findChild<QPushButton*>("Accept");
  ASSERT_NE(apply, nullptr);
  EXPECT_FALSE(apply->isEnabled()) << "after the panel was built";

  // A live drag reaches the server at once: nothing is left to apply.
  vtkSMPropertyHelper(reader->getProxy(), "ContinuousUpdate").Set(1);
  reader->getProxy()->UpdateVTKObjects();
  // The first slider found is k's, because the scripted reader has x and y in space and t as time,
  // which leaves one control.
  auto* slider = window.findChild<QSlider*>("Slider");
  ASSERT_NE(slider, nullptr);
  slider->setValue(7500);
  Pump();
  EXPECT_FALSE(apply->isEnabled()) << "after a live drag";
  EXPECT_EQ(reader->modifiedState(), pqProxy::UNMODIFIED);

  // Without continuous update the same move waits for Apply.
  vtkSMPropertyHelper(reader->getProxy(), "ContinuousUpdate").Set(0);
  reader->getProxy()->UpdateVTKObjects();
  slider->setValue(2500);
  Pump();
  EXPECT_TRUE(apply->isEnabled());
}

namespace
{
/// What the process writes to its console while the action and the slots it queued run.
template <class Action>
std::string ConsoleDuring(Action action)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  action();
  // The queued slots run before the capture ends, so messages they print are included.
  Pump();
  // Both captures must be ended before the next one starts. The result is all of stdout followed
  // by all of stderr, not the order in which the text was written.
  std::string console = testing::internal::GetCapturedStdout();
  return console + testing::internal::GetCapturedStderr();
}
}

// Applying a source that has no fixed values must not print anything about FixedDimensionsUsed.
// Two ways to get there are tried, an unreadable file and a filter whose input offers no dims;
// then the filter gets its dims and the values must appear.
TEST(SpaceTimeSelector, SourcesWithoutFixedValuesInUseAreAppliedSilently)
{
  Server();
  pqPropertiesPanel window;
  window.show();
  pqObjectBuilder* builder = pqApplicationCore::instance()->getObjectBuilder();
  // Apply, then the update a view showing the source asks for.
  auto applyAndUpdate = [&window](pqPipelineSource* source)
  {
    window.apply();
    source->updatePipeline();
  };

  // A file that cannot be read: the reader describes no KORVA dim, so no value is in use.
  QTemporaryDir scratch;
  const QString broken = scratch.filePath("broken.korva");
  // The stream is a temporary and closes at the end of the statement, so the truncated XML is on
  // disk before the reader opens it.
  std::ofstream(broken.toStdString()) << "<?xml version=\"1.0\"?><Xdmf><Domain><Grid>";
  std::string console = ConsoleDuring(
    [&]()
    {
      pqPipelineSource* reader =
        builder->createReader("sources", "KORVAReader", QStringList(broken), Server());
      Pump();
      applyAndUpdate(reader);
    });
  EXPECT_EQ(console.find("FixedDimensionsUsed"), std::string::npos) << console;

  // The Reconstruction filter over a raw reader that hands over no KORVA dim yet.
  pqPipelineSource* raw = ScriptedReader("heat_xml.korva");
  vtkSMPropertyHelper(raw->getProxy(), "DoReconstruction").Set(0);
  // With neither space nor time chosen and reconstruction off, the raw reader has no mesh to hand
  // over, which is the state the filter is created in.
  korvagui::SetStatus(raw->getProxy(), "VisualizationSpaceStatus", {});
  korvagui::SetStatus(raw->getProxy(), "VisualizationTimeStatus", {});
  raw->updatePipeline();
  Pump();
  pqPipelineSource* filter = nullptr;
  console = ConsoleDuring(
    [&]()
    {
      filter = builder->createFilter("filters", "Reconstruction", raw);
      Pump();
      applyAndUpdate(filter);
    });
  EXPECT_EQ(console.find("FixedDimensionsUsed"), std::string::npos) << console;
  ASSERT_NE(filter, nullptr);
  pqProxyWidget* panel = nullptr;
  for (pqProxyWidget* candidate : window.findChildren<pqProxyWidget*>())
  {
    // Keeps the panel whose proxy is the filter's; the window may hold panels of other sources
    // too.
    panel = candidate->proxy() == filter->getProxy() ? candidate : panel;
  }
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->findChildren<QLayout*>("FixedDimensionControl").isEmpty());

  // Once the raw reader hands its KORVA dims over, the panel shows the values in use.
  korvagui::SetStatus(raw->getProxy(), "VisualizationSpaceStatus", { 0, 1, 2 });
  raw->updatePipeline();
  // Lets the filter describe the dims it can now see, which is what makes the panel build its
  // controls; apply and update then fill in the values used.
  vtkSMSourceProxy::SafeDownCast(filter->getProxy())->UpdatePipelineInformation();
  Pump();
  applyAndUpdate(filter);
  Pump();
  const QList<QLayout*> controls = panel->findChildren<QLayout*>("FixedDimensionControl");
  ASSERT_EQ(controls.size(), 4); // x, y, t, k: the filter's space is still empty
  filter->getProxy()->UpdatePropertyInformation();
  vtkSMPropertyHelper used(filter->getProxy(), "FixedDimensionsUsed");
  ASSERT_EQ(used.GetNumberOfElements(), 4u);
  for (int k = 0; k < 4; ++k)
  {
    // Controls and flat indices agree one to one here because no coordinate is taken by space or
    // time.
    EXPECT_DOUBLE_EQ(Value(controls[k]), used.GetAsDouble(k)) << k;
  }
}

TEST(PointCellDataSelector, SpaceBarAndApply)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva");
  auto* points = panel.find<QTreeWidget>("PointArrayStatus");
  auto* cells = panel.find<QTreeWidget>("CellArrayStatus");
  ASSERT_EQ(points->topLevelItemCount(), 5);
  ASSERT_GE(cells->topLevelItemCount(), 1);
  for (int i = 0; i < 5; ++i)
  {
    points->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  }
  points->clearSelection();
  for (int i : { 1, 2, 4 })
  {
    points->topLevelItem(i)->setSelected(true);
  }
  // NoUpdate makes item 2 current without touching the selection; the default would reduce the
  // selection to that one item.
  points->setCurrentItem(points->topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
  // The current item goes from unchecked to checked, and the other selected items, 1 and 4, take
  // the same state. Items 0 and 3 were not selected and stay off, hence "01101".
  QTest::keyClick(points, Qt::Key_Space);
  Pump();
  EXPECT_EQ(Checks(points), "01101");
  cells->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  Pump();
  panel.Widget->apply();
  EXPECT_EQ(panel.status("PointArrayStatus"), "01101");
  EXPECT_EQ(panel.status("CellArrayStatus")[0], '0');
}

TEST(ComputeDerivativesDecorator, HiddenWhileInterpolationIsOff)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva");
  pqPropertyWidget* derivatives = nullptr;
  for (pqPropertyWidget* widget : panel.Widget->findChildren<pqPropertyWidget*>())
  {
    // The widget is identified by the property it edits, since a generic property widget has no
    // name of its own to search for.
    if (widget->property() == panel.proxy()->GetProperty("ComputeDerivatives"))
    {
      derivatives = widget;
    }
  }
  ASSERT_NE(derivatives, nullptr);
  // Exactly one decorator shows that the plug-in's decorator was found and attached; without it
  // the visibility checks below would have nothing to test.
  ASSERT_EQ(derivatives->decorators().size(), 1);
  EXPECT_TRUE(derivatives->isVisible());
  QCheckBox* interpolation = panel.checkBox("Use Interpolation");
  ASSERT_NE(interpolation, nullptr);
  interpolation->click();
  Pump();
  EXPECT_FALSE(derivatives->isVisible());
  interpolation->click();
  Pump();
  EXPECT_TRUE(derivatives->isVisible());
}

// Panel widgets may meet a proxy that lacks the properties they expect. They must then show a
// message or disable the affected list, build no controls, and leave the other properties usable.
TEST(SpaceTimeSelector, ProxyWithoutItsPropertiesKeepsThePanelAlive)
{
  pqServer* server = Server();
  // A source whose definition names the panel widgets but lacks their properties.
  const char* xml = R"(<ServerManagerConfiguration><ProxyGroup name="sources">
    <SourceProxy name="KORVAIncomplete" class="vtkSphereSource">
      <StringVectorProperty name="VisualizationSpaceStatus" number_of_elements="0"
        repeat_command="1" number_of_elements_per_command="2" element_types="2 0"
        panel_widget="SpaceTimeSelector"/>
      <StringVectorProperty name="PointArrayStatus" number_of_elements="0"
        repeat_command="1" number_of_elements_per_command="2" element_types="2 0"
        panel_widget="PointCellDataSelector"/>
      <DoubleVectorProperty name="Radius" command="SetRadius" number_of_elements="1"
        default_values="0.5"/>
      <IntVectorProperty name="ComputeDerivatives" number_of_elements="1" default_values="0">
        <BooleanDomain name="bool"/>
        <Hints><PropertyWidgetDecorator type="ComputeDerivatives_decorator"/></Hints>
      </IntVectorProperty>
    </SourceProxy></ProxyGroup></ServerManagerConfiguration>)";
  ASSERT_TRUE(server->proxyManager()->LoadConfigurationXML(xml));
  pqPipelineSource* source = pqApplicationCore::instance()->getObjectBuilder()->createSource(
    "sources", "KORVAIncomplete", server);
  ASSERT_NE(source, nullptr);
  pqActiveObjects::instance().setActiveSource(source);
  pqProxyWidget widget(source->getProxy());
  widget.show();
  Pump();
  EXPECT_NE(widget.findChild<QWidget*>("MissingPropertyMessage"), nullptr);
  EXPECT_TRUE(widget.findChildren<QLayout*>("FixedDimensionControl").isEmpty());
  auto* cells = widget.findChild<QTreeWidget*>("CellArrayStatus");
  ASSERT_NE(cells, nullptr);
  // The selector still builds its cell list although the proxy has no such property, but keeps it
  // disabled so that no check can be made.
  EXPECT_FALSE(cells->isEnabled());
  widget.apply(); // the rest of the panel still works
  EXPECT_DOUBLE_EQ(vtkSMPropertyHelper(source->getProxy(), "Radius").GetAsDouble(), 0.5);
}

// The filter's panel has to follow its input as dims go and come back. The tree keeps its
// identity, so space stays valid throughout, while items and controls change.
TEST(SpaceTimeSelector, ReconstructionPanelFollowsAShrinkingInput)
{
  Server();
  pqPipelineSource* raw = OpenReader("heat_xml.korva");
  Panel panel = PanelOn(ReconstructionOverRaw(raw, { 0, 1, 2 }));
  QTreeWidget* space = panel.space();
  ASSERT_EQ(space->topLevelItemCount(), 3);
  SetChecks(panel.time(), {});
  SetChecks(space, {});
  EXPECT_EQ(panel.controls().size(), 4u); // x, y, t, k

  // The raw reader drops its last KORVA dim: the filter's panel follows.
  korvagui::SetStatus(raw->getProxy(), "VisualizationSpaceStatus", { 0, 1 });
  // The raw reader runs first, then the filter's information is renewed; in the other order the
  // filter would still describe the old three dims.
  raw->updatePipeline();
  vtkSMSourceProxy::SafeDownCast(panel.proxy())->UpdatePipelineInformation();
  Pump();
  ASSERT_EQ(space->topLevelItemCount(), 2);
  EXPECT_EQ(panel.controls().size(), 3u); // x, y, t
  // (x, y) and t are three coordinates, so both items are allowed and nothing remains fixed.
  SetChecks(space, { 1, 0 });
  EXPECT_EQ(Checks(space), "11");
  EXPECT_TRUE(panel.controls().empty());
  panel.Widget->apply();
  EXPECT_EQ(panel.status("VisualizationSpaceStatus"), "11");

  // And grows back.
  korvagui::SetStatus(raw->getProxy(), "VisualizationSpaceStatus", { 0, 1, 2 });
  raw->updatePipeline();
  vtkSMSourceProxy::SafeDownCast(panel.proxy())->UpdatePipelineInformation();
  Pump();
  ASSERT_EQ(space->topLevelItemCount(), 3);
  SetChecks(space, { 2 });
  EXPECT_EQ(Checks(space), "001");
  EXPECT_EQ(panel.controls().size(), 3u); // x, y, t
}

// The rules tried on the reader's panel must hold on the filter's as well, though its dims come
// from its input rather than from a file.
TEST(SpaceTimeSelector, OnTheReconstructionPanel)
{
  Server();
  pqPipelineSource* raw = OpenReader("heat_xml.korva");
  Panel panel = PanelOn(ReconstructionOverRaw(raw, { 0, 1, 2 }));
  // The filter always reconstructs: no box to turn that off, advanced properties shown or not.
  EXPECT_EQ(panel.checkBoxOrNull("Do Reconstruction"), nullptr);
  EXPECT_NE(panel.checkBoxOrNull("Expand Fields"), nullptr);

  QTreeWidget* space = panel.space();
  QTreeWidget* time = panel.time();
  ASSERT_EQ(space->topLevelItemCount(), 3);
  SetChecks(time, {});
  SetChecks(space, { 0, 1, 2 }); // (x, y) and t: four coordinates
  EXPECT_EQ(Checks(space), "110");
  SetChecks(space, { 2 });
  SetChecks(time, { 0 }); // two coordinates
  EXPECT_EQ(Checks(time), "000");
  SetChecks(time, { 1 });
  EXPECT_EQ(Checks(time), "010");
  SetChecks(space, { 1 }); // in time: refused
  EXPECT_EQ(Checks(space), "000");
  SetChecks(space, { 0 });
  EXPECT_EQ(panel.controls().size(), 1u); // the fixed value of k
  panel.Widget->apply();
  EXPECT_EQ(panel.status("VisualizationSpaceStatus"), "100");
  EXPECT_EQ(panel.status("VisualizationTimeStatus"), "010");
  // The property still exists with the value 1 although no box shows it.
  EXPECT_EQ(vtkSMPropertyHelper(panel.proxy(), "DoReconstruction").GetAsInt(), 1);
}

namespace
{
/// A reader whose definition lacks one property of the panel, as a proxy made for another
/// purpose would; the server side is the real reader.
pqPipelineSource* ReaderLacking(const char* property)
{
  const std::string name = std::string("KORVAReaderWithout") + property;
  vtkSMSessionProxyManager* manager = Server()->proxyManager();
  // Definitions stay in the session for the rest of the run, and more than one test asks for the
  // same one, so it is loaded once.
  if (!manager->HasDefinition("sources", name.c_str()))
  {
    std::ostringstream xml;
    // UsedOnServer reads the positions straight from the server object. It gives tests a way to
    // see the server's values even when the property left out is the one that normally reports
    // them.
    xml << "<ServerManagerConfiguration><ProxyGroup name=\"sources\"><SourceProxy name=\"" << name
        << "\" class=\"vtkKORVAReader\">"
        << "<DoubleVectorProperty name=\"UsedOnServer\" command=\"GetKORVADimsPosDataInfo\" "
           "information_only=\"1\"><DoubleArrayInformationHelper/></DoubleVectorProperty>";
    // The base definition's elements and the reader's own are written into one flat definition,
    // because leaving a property out is not possible while inheriting from the base.
    for (vtkPVXMLElement* definition :
      { manager->GetProxyDefinition("internal_sources", "KORVADocumentBaseStructure"),
        manager->GetProxyDefinition("sources", "KORVAReader") })
    {
      for (unsigned int i = 0; i < definition->GetNumberOfNestedElements(); ++i)
      {
        vtkPVXMLElement* element = definition->GetNestedElement(i);
        const char* elementName = element->GetAttribute("name");
        // The reader's copies of the base's properties (marked override) come from the base.
        if ((!elementName || std::string(elementName) != property) &&
          !element->GetAttribute("override"))
        {
          element->PrintXML(xml, vtkIndent());
        }
      }
    }
    xml << "</SourceProxy></ProxyGroup></ServerManagerConfiguration>";
    EXPECT_TRUE(manager->LoadConfigurationXML(xml.str().c_str()));
  }
  return pqApplicationCore::instance()->getObjectBuilder()->createReader("sources", name.c_str(),
    QStringList(QString::fromStdString(DataFile("heat_xml.korva"))), Server());
}

// Counts the panel's messages about missing properties, so that tests can tell one message from
// several.
int Messages(const Panel& panel)
{
  return panel.Widget->findChildren<QLabel*>("MissingPropertyMessage").size();
}
}

// Without the number of coordinates per dim the panel cannot tell which coordinates belong
// together, so it disables the selection as a whole; apply must still work on what is left.
TEST(SpaceTimeSelector, WithoutCoordinateCountsNoKORVADims)
{
  Server();
  Panel panel = PanelOn(ReaderLacking("KORVADimsDataInfo"));
  EXPECT_EQ(Messages(panel), 1);
  EXPECT_TRUE(panel.controls().empty());
  EXPECT_FALSE(panel.find<QTabWidget>("tabWidget2")->isEnabled());
  panel.Widget->apply();
}

TEST(SpaceTimeSelector, WithoutFixedValuePropertiesOneMessage)
{
  Server();
  {
    Panel panel = PanelOn(ReaderLacking("KORVADimsPosDataInfo"));
    EXPECT_EQ(Messages(panel), 1);
    // Changing the choice rebuilds the fixed controls, which is when a missing position property
    // might be read; nothing may be printed to stdout then.
    testing::internal::CaptureStdout();
    SetChecks(panel.time(), {});
    SetChecks(panel.space(), {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(panel.controls().empty());
    EXPECT_TRUE(panel.find<QGroupBox>("FixedDimensionsBox")->isHidden());
  }

  // Without the values in use the sliders still drive the server, continuously too.
  Panel panel = PanelOn(ReaderLacking("FixedDimensionsUsed"));
  EXPECT_EQ(Messages(panel), 1);
  SetChecks(panel.time(), {});
  SetChecks(panel.space(), { 0 });
  ASSERT_EQ(panel.controls().size(), 2u); // t, k
  vtkSMPropertyHelper(panel.proxy(), "ContinuousUpdate").Set(1);
  auto* slider = qobject_cast<QSlider*>(panel.controls()[1]->itemAt(1)->widget());
  ASSERT_NE(slider, nullptr);
  testing::internal::CaptureStdout();
  // Going to one end and then the other makes the second move a real change wherever the slider
  // started. It must end at 51, the top of k's range.
  slider->setValue(0);
  Pump();
  slider->setValue(10000);
  Pump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  vtkSMSourceProxy::SafeDownCast(panel.proxy())->UpdatePipeline();
  panel.proxy()->UpdatePropertyInformation();
  vtkSMPropertyHelper used(panel.proxy(), "UsedOnServer");
  ASSERT_EQ(used.GetNumberOfElements(), 4u);
  EXPECT_DOUBLE_EQ(used.GetAsDouble(3), 51.0);
  EXPECT_EQ(Messages(panel), 1);
}

TEST(SpaceTimeSelector, ContinuousUpdateOnTheDefaultPanel)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva");
  // PanelOn shows the advanced properties as well; this goes back to what a user sees by default.
  panel.Widget->filterWidgets(false);
  Pump();
  QCheckBox* live = panel.checkBox("Continuous Update");
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(live->isVisible());
  EXPECT_FALSE(live->isChecked());
  QString tip;
  // The tool tip may sit on the box or on a widget around it, so the search climbs the parents and
  // stops at the first one that has a text.
  for (QWidget* widget = live; widget && tip.isEmpty(); widget = widget->parentWidget())
  {
    tip = widget->toolTip();
  }
  EXPECT_TRUE(tip.contains("real time")) << tip.toStdString();
  EXPECT_FALSE(panel.checkBox("Expand Fields")->isVisible()) << "the others stay advanced";
}

// The description is a list of KORVA dims, each a list of its coordinates. It must join names,
// units, ranges and the two status lists correctly, even though the time pairs are stored in
// reverse order.
TEST(KORVASourceInfo, CoordinatesAsTheServerDescribesThem)
{
  Server();
  // KORVA dim 0 in space, 1 in time, the time pairs written last KORVA dim first.
  pqPipelineSource* reader = ScriptedReader("heat_xml.korva");
  const pqKORVADescription description = pqKORVASourceInfo::Coordinates(reader->getProxy());
  // KORVADim and Index give the dim and the place within it, FlatIndex the place over all dims: y
  // is dim 0, index 1, flat 1, and t is dim 1, index 0, flat 2.
  struct Expected
  {
    int KORVADim, Index;
    unsigned int FlatIndex;
    const char *Name, *Unit;
    double Min, Max;
    bool InSpace, InTime;
  };
  const Expected expected[] = { { 0, 0, 0, "x", "m", 0.0, 0.2, true, false },
    { 0, 1, 1, "y", "m", 0.0, 0.1, true, false }, { 1, 0, 2, "t", "s", 0.0, 200.0, false, true },
    { 2, 0, 3, "k", "W/m/K", 1.0, 51.0, false, false } };
  ASSERT_EQ(description.size(), 3u);
  std::vector<pqKORVACoordinate> coordinates;
  for (const std::vector<pqKORVACoordinate>& korvaDim : description)
  {
    // Joining the inner lists in order must give the flat order again, which the comparison by k
    // relies on.
    coordinates.insert(coordinates.end(), korvaDim.begin(), korvaDim.end());
  }
  ASSERT_EQ(coordinates.size(), 4u);
  for (int k = 0; k < 4; ++k)
  {
    const pqKORVACoordinate& got = coordinates[k];
    const Expected& want = expected[k];
    EXPECT_EQ(got.KORVADim, want.KORVADim) << k;
    EXPECT_EQ(got.Index, want.Index) << k;
    EXPECT_EQ(got.FlatIndex, want.FlatIndex) << k;
    EXPECT_EQ(got.Name.toStdString(), want.Name) << k;
    EXPECT_EQ(got.Unit.toStdString(), want.Unit) << k;
    EXPECT_DOUBLE_EQ(got.Min, want.Min) << k;
    EXPECT_DOUBLE_EQ(got.Max, want.Max) << k;
    EXPECT_EQ(got.InSpace, want.InSpace) << k;
    EXPECT_EQ(got.InTime, want.InTime) << k;
    EXPECT_TRUE(got.Described) << k;
  }
  EXPECT_EQ(pqKORVASourceInfo::SpaceCoordinateNames(reader->getProxy()), QStringList({ "x", "y" }));

  // Without the coordinate counts nothing is described.
  EXPECT_TRUE(
    pqKORVASourceInfo::Coordinates(ReaderLacking("KORVADimsDataInfo")->getProxy()).empty());
}

namespace
{
/// The views brought up to date as their next render would (offscreen Qt has no OpenGL).
void UpdateViews()
{
  // Pumping first lets queued property changes arrive before the update, and pumping afterwards
  // runs what the update itself has queued.
  Pump();
  for (pqView* view : pqApplicationCore::instance()->getServerManagerModel()->findItems<pqView*>())
  {
    view->getViewProxy()->Update();
  }
  Pump();
}

/// Presses the window's Apply, then lets the views update.
void PressApply(pqPropertiesPanel& window)
{
  window.apply();
  UpdateViews();
}

/// The application's properties panel with its Apply behaviour (it shows new sources, marks
/// them applied and renders) beside an active render view.
struct WindowWithView
{
  pqPropertiesPanel Panel;
  pqApplyBehavior ApplyBehavior;
  pqView* View = nullptr;

  WindowWithView()
  {
    Server();
    this->ApplyBehavior.registerPanel(&this->Panel);
    this->Panel.show();
    this->View =
      pqApplicationCore::instance()->getObjectBuilder()->createView("RenderView", Server());
    // The Apply behaviour shows a new source in the active view, so the view has to be made active
    // before the first Apply.
    pqActiveObjects::instance().setActiveView(this->View);
  }
};
}

TEST(SpaceTimeSelector, RawMeshesWithABlockFilterBelowLeaveNothingToApply)
{
  Server();
  // The block trees of the filters' panels come from the application's standard widgets.
  pqApplicationCore::instance()->interfaceTracker()->addInterface(
    new pqStandardPropertyWidgetInterface(pqApplicationCore::instance()));
  // Created after the interface is added, so that the panels it builds can already use the
  // standard widgets.
  WindowWithView app;
  pqPropertiesPanel& window = app.Panel;
  pqView* view = app.View;
  pqObjectBuilder* builder = pqApplicationCore::instance()->getObjectBuilder();
  auto* accept = window.findChild<QPushButton*>("Accept");
  ASSERT_NE(accept, nullptr);

  // The user unticks Do Reconstruction, ticks every KORVA dim as space and applies.
  pqPipelineSource* reader = OpenReader("heat_xml.korva");
  Pump();
  QCheckBox* doReconstruction = nullptr;
  for (QCheckBox* box : window.findChildren<QCheckBox*>())
  {
    doReconstruction = box->text() == "Do Reconstruction" ? box : doReconstruction;
  }
  ASSERT_NE(doReconstruction, nullptr);
  // Reconstruction goes off first; otherwise the limit of three coordinates would refuse one of
  // the items ticked next.
  doReconstruction->click();
  Pump();
  auto* space = window.findChild<QTreeWidget*>("VisualizationSpaceStatus");
  ASSERT_NE(space, nullptr);
  std::vector<int> all;
  for (int i = 0; i < space->topLevelItemCount(); ++i)
  {
    all.push_back(i);
  }
  SetChecks(space, all);
  PressApply(window);
  ASSERT_EQ(Checks(space), std::string(all.size(), '1'));

  // The first block ticked in ParaView's Extract Block and in the plug-in's Shrink On Block.
  for (const char* filterName : { "ExtractBlock", "ShrinkFilterOnBlock" })
  {
    SCOPED_TRACE(filterName);
    pqActiveObjects::instance().setActiveSource(reader);
    pqPipelineSource* filter = builder->createFilter("filters", filterName, reader);
    ASSERT_NE(filter, nullptr);
    Pump();
    // The filters name their block choice by different properties, so the test looks for Selectors
    // and falls back to BlockIndices.
    if (filter->getProxy()->GetProperty("Selectors"))
    {
      vtkSMPropertyHelper(filter->getProxy(), "Selectors").Set("/Root/PGD1");
    }
    else
    {
      vtkSMPropertyHelper(filter->getProxy(), "BlockIndices").Set(1);
    }
    PressApply(window);
    PressApply(window);
    // A filter that picked no block would also leave nothing to apply, so the output has to
    // contain points for the checks below to mean something.
    EXPECT_GT(filter->getOutputPort(0)->getDataInformation()->GetNumberOfPoints(), 0);
    EXPECT_EQ(reader->modifiedState(), pqProxy::UNMODIFIED);
    EXPECT_EQ(filter->modifiedState(), pqProxy::UNMODIFIED);
    EXPECT_FALSE(accept->isEnabled());
  }
}

// A script writes to the proxy directly, not through the panel, and the open panel has to adopt
// the new state: check marks, controls and the group around them.
TEST(SpaceTimeSelector, FollowsPropertiesSetByAScript)
{
  Server();
  pqPropertiesPanel window;
  window.show();
  pqPipelineSource* reader = ScriptedReader("heat_xml.korva");
  Pump();
  auto* box = window.findChild<QGroupBox*>("FixedDimensionsBox");
  ASSERT_NE(box, nullptr);
  auto* space = window.findChild<QTreeWidget*>("VisualizationSpaceStatus");
  ASSERT_NE(space, nullptr);
  // Asks anew at each call, as the panel may replace its controls after every update.
  auto controls = [&window]() { return window.findChildren<QLayout*>("FixedDimensionControl"); };
  ASSERT_EQ(controls().size(), 1); // x, y in space, t the time, k fixed
  std::vector<int> all;
  for (int i = 0; i < space->topLevelItemCount(); ++i)
  {
    all.push_back(i);
  }

  // Raw meshes of every KORVA dim, as a script asks for them: nothing is fixed.
  vtkSMProxy* proxy = reader->getProxy();
  vtkSMPropertyHelper(proxy, "DoReconstruction").Set(0);
  korvagui::SetStatus(proxy, "VisualizationTimeStatus", {});
  korvagui::SetStatus(proxy, "VisualizationSpaceStatus", all);
  reader->updatePipeline();
  Pump();
  EXPECT_EQ(Checks(space), std::string(all.size(), '1'));
  EXPECT_TRUE(controls().isEmpty());
  // Disabled or hidden is enough here; what matters is that the user cannot work with the group.
  EXPECT_FALSE(box->isEnabled() && box->isVisibleTo(&window));

  // Back to a reconstruction over the first KORVA dim: the others get their controls again.
  vtkSMPropertyHelper(proxy, "DoReconstruction").Set(1);
  korvagui::SetStatus(proxy, "VisualizationSpaceStatus", { 0 });
  reader->updatePipeline();
  Pump();
  // The script cleared the time, so t is fixed again along with k. Dims 1 and 2 have one
  // coordinate each, which makes the number of controls 3 - 1 = 2.
  EXPECT_EQ(controls().size(), static_cast<int>(all.size()) - 1);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(box->isVisibleTo(&window));
}

namespace
{
/// The first and last value of a colour map's points.
std::pair<double, double> MapRange(vtkSMProxy* lut)
{
  vtkSMPropertyHelper points(lut, "RGBPoints");
  return { points.GetAsDouble(0), points.GetAsDouble(points.GetNumberOfElements() - 4) };
}
}

// A live move must treat the colour map by its own rescale mode, as Apply does. Each mode is set
// on the same map in turn, so a row starts from the range the previous one left.
TEST(SpaceTimeSelector, ALiveMoveSetsTheColourMapAsApplyWould)
{
  Server();
  pqPropertiesPanel window;
  window.show();
  pqPipelineSource* reader = ScriptedReader("heat_xml.korva");
  pqView* view =
    pqApplicationCore::instance()->getObjectBuilder()->createView("RenderView", Server());
  pqDataRepresentation* shown =
    pqApplicationCore::instance()->getObjectBuilder()->createDataRepresentation(
      reader->getOutputPort(0), view);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(
    vtkSMPVRepresentationProxy::SetScalarColoring(shown->getProxy(), "T", vtkDataObject::POINT));
  shown->getProxy()->UpdateVTKObjects();
  vtkSMProxy* lut = vtkSMPropertyHelper(shown->getProxy(), "LookupTable").GetAsProxy();
  ASSERT_NE(lut, nullptr);
  vtkSMPropertyHelper(reader->getProxy(), "ContinuousUpdate").Set(1);
  reader->getProxy()->UpdateVTKObjects();
  Pump();
  auto* slider = window.findChild<QSlider*>("Slider");
  ASSERT_NE(slider, nullptr);
  // Fetches the data information at each call, so the range is that of the latest run. It expects
  // T to be present as a point array.
  auto dataRange = [reader]()
  {
    vtkPVArrayInformation* info =
      reader->getOutputPort(0)->getDataInformation()->GetArrayInformation(
        "T", vtkDataObject::POINT);
    return std::make_pair(info->GetComponentRange(0)[0], info->GetComponentRange(0)[1]);
  };

  struct Row
  {
    int Mode;
    int Position;
  };
  // Each row moves k to the other end of its range, where T takes other values.
  const Row rows[] = { { vtkSMTransferFunctionManager::GROW_ON_APPLY, 10000 },
    { vtkSMTransferFunctionManager::RESET_ON_APPLY, 0 },
    { vtkSMTransferFunctionManager::NEVER, 10000 },
    { vtkSMTransferFunctionManager::GROW_ON_APPLY_AND_TIMESTEP, 0 } };
  // The same map goes through the modes in turn, so each row starts from the range the previous
  // one left.
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.Mode);
    vtkSMPropertyHelper(lut, "AutomaticRescaleRangeMode").Set(row.Mode);
    lut->UpdateVTKObjects();
    // Both ranges are recorded before the move, since growing and keeping can be judged against
    // the old map alone.
    const std::pair<double, double> before = MapRange(lut);
    const std::pair<double, double> dataBefore = dataRange();
    slider->setValue(row.Position);
    UpdateViews(); // the render the move asked for
    const std::pair<double, double> data = dataRange();
    // Guards the checks below: if T did not change, a map left as it was would pass in every mode.
    ASSERT_NE(data, dataBefore) << "the move changes T";
    const std::pair<double, double> map = MapRange(lut);
    // With a map over 0..10 and new data over 5..20, NEVER keeps 0..10, RESET_ON_APPLY gives
    // 5..20, and the growing modes give 0..20.
    switch (row.Mode)
    {
      case vtkSMTransferFunctionManager::NEVER:
        EXPECT_EQ(map, before);
        break;
      case vtkSMTransferFunctionManager::RESET_ON_APPLY:
        EXPECT_DOUBLE_EQ(map.first, data.first);
        EXPECT_DOUBLE_EQ(map.second, data.second);
        break;
      default: // grows to hold what it held and the new values
        EXPECT_DOUBLE_EQ(map.first, std::min(before.first, data.first));
        EXPECT_DOUBLE_EQ(map.second, std::max(before.second, data.second));
    }
  }
}

// A failed first Apply must not leave the reader stuck. Once the data is there, a reload and a
// second Apply have to show it in the view with nothing pending, and the output has to match that
// of a fresh reader.
TEST(SpaceTimeSelector, AFailedFirstApplyRecoversOnceTheHeavyFileIsThere)
{
  Server();
  WindowWithView app;
  pqPropertiesPanel& window = app.Panel;
  pqView* view = app.View;
  pqObjectBuilder* builder = pqApplicationCore::instance()->getObjectBuilder();

  // The light file without its heavy data: the first Apply is refused and shows nothing.
  QTemporaryDir scratch;
  const QString light = scratch.filePath("heat_h5.korva");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(DataFile("heat_h5.korva")), light));
  pqPipelineSource* reader =
    builder->createReader("sources", "KORVAReader", QStringList(light), Server());
  Pump();
  PressApply(window);
  // No representation was made, so the later Apply still has to show the source for the first
  // time.
  EXPECT_EQ(reader->getRepresentation(view), nullptr);

  // The heavy file copied in, Reload Files, the first KORVA dim ticked as space, Apply.
  ASSERT_TRUE(
    QFile::copy(QString::fromStdString(DataFile("heat_h5.h5")), scratch.filePath("heat_h5.h5")));
  ASSERT_TRUE(pqReloadFilesReaction::reload(vtkSMSourceProxy::SafeDownCast(reader->getProxy())));
  Pump();
  auto* space = window.findChild<QTreeWidget*>("VisualizationSpaceStatus");
  ASSERT_NE(space, nullptr);
  ASSERT_GT(space->topLevelItemCount(), 0);
  EXPECT_EQ(Checks(space), "100") << "the reload described the KORVA dims: the plate is the space";
  SetChecks(space, { 0 });
  PressApply(window);
  Pump();
  UpdateViews();

  // As Python's UpdatePipeline of the same reader and file would give.
  pqDataRepresentation* shown = reader->getRepresentation(view);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(reader->modifiedState(), pqProxy::UNMODIFIED);
  vtkNew<vtkSMParaViewPipelineController> controller;
  // The peer is set up on the same file without any panel, which makes it an independent measure
  // of the expected output. It is never registered, so the application's window does not react to
  // it.
  vtkSmartPointer<vtkSMProxy> peer;
  peer.TakeReference(Server()->proxyManager()->NewProxy("sources", "KORVAReader"));
  controller->PreInitializeProxy(peer);
  vtkSMPropertyHelper(peer, "FileName").Set(light.toUtf8().data());
  peer->UpdateVTKObjects();
  controller->PostInitializeProxy(peer);
  korvagui::SetStatus(peer, "VisualizationSpaceStatus", { 0 });
  vtkSMSourceProxy::SafeDownCast(peer)->UpdatePipeline();
  vtkPVDataInformation* expected = vtkSMSourceProxy::SafeDownCast(peer)->GetDataInformation(0);
  vtkPVDataInformation* got = reader->getOutputPort(0)->getDataInformation();
  // Two empty outputs would be equal as well, so the reference must have points before the
  // comparison counts.
  EXPECT_GT(expected->GetNumberOfPoints(), 0);
  EXPECT_EQ(got->GetNumberOfPoints(), expected->GetNumberOfPoints());
  EXPECT_STREQ(got->GetDataSetTypeAsString(), expected->GetDataSetTypeAsString());
}

TEST(SpaceTimeSelector, FixedDimensionSlidersLineUp)
{
  Server();
  Panel panel = OpenPanel("heat_xml.korva"); // t (s) and k (W/m/K) fixed: labels of two widths
  SetChecks(panel.time(), {});
  SetChecks(panel.space(), { 0 });
  panel.Widget->resize(400, 800);
  Pump();
  const std::vector<QLayout*> controls = panel.controls();
  ASSERT_EQ(controls.size(), 2u);
  for (QLayout* control : controls)
  {
    // Forces each layout to place its items now, as positions read before that could be stale.
    control->activate();
  }
  Pump();
  // The positions are mapped into the panel, a common ancestor, because coordinates within each
  // slider's own parent could not be compared safely between controls.
  const int left = SliderOf(controls[0])->mapTo(panel.Widget.get(), QPoint(0, 0)).x();
  EXPECT_GT(left, 0);
  EXPECT_EQ(SliderOf(controls[1])->mapTo(panel.Widget.get(), QPoint(0, 0)).x(), left);
}

TEST(SpaceTimeSelector, APanelBuiltWhileAnotherSourceIsActiveFollowsItsOwnSource)
{
  Server();
  pqPipelineSource* active = OpenReader("heat_xml.korva");
  pqPipelineSource* reader = ScriptedReader("heat_xml.korva"); // k the one fixed coordinate
  // Set after both readers exist, so the active source is surely not the one the panel is built
  // for.
  pqActiveObjects::instance().setActiveSource(active);
  pqProxyWidget panel(reader->getProxy());
  panel.show();
  Pump();
  const QList<QLayout*> controls = panel.findChildren<QLayout*>("FixedDimensionControl");
  ASSERT_EQ(controls.size(), 1);

  // The server runs at 11 while the proxy holds 40 (set on the client only): the panel shows
  // the value in use once its own source has updated.
  vtkSMPropertyHelper positions(reader->getProxy(), "KORVADimsPosDataInfo");
  positions.Set(3, 11.0);
  // Sends 11 to the server; the 40 set next stays in the proxy, so the two sides differ until the
  // update.
  reader->getProxy()->UpdateVTKObjects();
  positions.Set(3, 40.0);
  reader->updatePipeline();
  Pump();
  EXPECT_DOUBLE_EQ(controls[0]->property("val").toDouble(), 11.0);
}
