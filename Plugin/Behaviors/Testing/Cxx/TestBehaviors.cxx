// The plug-in's client behaviours on a real application core with the built-in server.
#include <pqActiveObjects.h>
#include <pqApplicationCore.h>
#include <pqAutoStartInterface.h>
#include <pqDataRepresentation.h>
#include <pqInterfaceTracker.h>
#include <pqObjectBuilder.h>
#include <pqOutputPort.h>
#include <pqPVApplicationCore.h>
#include <pqPipelineFilter.h>
#include <pqPipelineSource.h>
#include <pqPluginManager.h>
#include <pqServer.h>
#include <pqServerManagerModel.h>
#include <pqServerResource.h>
#include <pqSettings.h>
#include <pqView.h>
#include <vtkNew.h>
#include <vtkPVAxesActor.h>
#include <vtkPVDataInformation.h>
#include <vtkPVRenderView.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSMParaViewPipelineController.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMSessionProxyManager.h>
#include <vtkSMSourceProxy.h>
#include <vtkSMUncheckedPropertyHelper.h>
#include <vtkSMViewProxy.h>
#include <vtkSmartPointer.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "pqAxesLabels.h"
#include "pqPostFilters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
// Set once in main() before the tests run, and still null when the tests are only listed. It is
// shared by the tests of one process, so sources made by one test stay on it until something
// destroys them.
pqServer* Server = nullptr;

// Without the environment variable the name is taken relative to the current directory, so
// "a.korva" becomes "./a.korva".
std::string DataFile(const char* name)
{
  const char* dir = std::getenv("KORVA_BEHAVIOR_DATA");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Runs slots behind queued connections and zero timers, such as the label update that pqAxesLabels
// defers after a visibility change. Several rounds are made because handling one event may post
// another.
void Pump()
{
  for (int i = 0; i < 20; ++i)
  {
    QCoreApplication::processEvents();
  }
}

pqObjectBuilder* Builder()
{
  return pqApplicationCore::instance()->getObjectBuilder();
}

/// The settings proxy pushes into the plug-in's own settings instance.
void SetPostSettings(int mapping, int threshold, int annotate)
{
  // The proxy exists only once the plug-in is loaded and main() has updated the settings proxies.
  // A failed ASSERT in this helper leaves the helper only; the calling test goes on.
  vtkSMProxy* settings = Server->proxyManager()->GetProxy("settings", "KorvaSettings");
  ASSERT_NE(settings, nullptr);
  vtkSMPropertyHelper(settings, "PostReconstructionMapping").Set(mapping);
  vtkSMPropertyHelper(settings, "PostReconstructionThreshold").Set(threshold);
  vtkSMPropertyHelper(settings, "PostReconstructionAnnotateFixedDims").Set(annotate);
  settings->UpdateVTKObjects();
}

/// A reader whose visualization space is its first KORVA dim; the status pairs are written in
/// KORVA dim order, or last KORVA dim first as Python may write them.
pqPipelineSource* OpenReader(const char* name, int doReconstruction = 1, bool reversed = false)
{
  pqPipelineSource* reader = Builder()->createReader(
    "sources", "KORVAReader", QStringList(QString::fromStdString(DataFile(name))), Server);
  auto proxy = vtkSMSourceProxy::SafeDownCast(reader->getProxy());
  // The info property is filled from the file by this call, so it has to come before the dims are
  // counted and their names read.
  proxy->UpdatePipelineInformation();
  vtkSMPropertyHelper info(proxy, "VisualizationSpaceInfo");
  vtkSMPropertyHelper space(proxy, "VisualizationSpaceStatus");
  vtkSMPropertyHelper time(proxy, "VisualizationTimeStatus");
  // Info and status both hold pairs, with the name at the even index and its value after it; two
  // dims therefore give four elements.
  const unsigned int dims = info.GetNumberOfElements() / 2;
  for (unsigned int i = 0; i < dims; ++i)
  {
    // With two dims and reversed set, i = 0 goes to pair 1: elements 2 and 3 receive the first
    // dim's name and "1", while elements 0 and 1 receive the second dim's name and "0".
    const unsigned int pair = reversed ? dims - 1 - i : i;
    space.Set(2 * pair, info.GetAsString(2 * i));
    space.Set(2 * pair + 1, i == 0 ? "1" : "0");
    time.Set(2 * pair, info.GetAsString(2 * i));
    time.Set(2 * pair + 1, "0");
  }
  vtkSMPropertyHelper(proxy, "DoReconstruction").Set(doReconstruction);
  proxy->UpdateVTKObjects();
  // The first update comes after the statuses and DoReconstruction are pushed, so behaviours
  // reacting to updated data meet the final choice and not the reader's defaults.
  reader->updatePipeline();
  return reader;
}

QList<pqPipelineSource*> Consumers(pqPipelineSource* source)
{
  return source->getAllConsumers();
}

// Looks one level down only and returns the first match, or null. A threshold placed below a
// calculator has to be searched from the calculator, not from the reader.
pqPipelineSource* ConsumerOfType(pqPipelineSource* source, const char* xmlName)
{
  for (pqPipelineSource* consumer : Consumers(source))
  {
    if (QString(consumer->getProxy()->GetXMLName()) == xmlName)
    {
      return consumer;
    }
  }
  return nullptr;
}

vtkPVAxesActor* OrientationAxes(pqView* view)
{
  return pqAxesLabels::OrientationAxes(
    vtkPVRenderView::SafeDownCast(view->getViewProxy()->GetClientSideView()));
}

/// The actor keeps its label texts protected; a member pointer taken in a subclass reads them.
struct AxesLabelTexts : vtkPVAxesActor
{
  static std::string Of(vtkPVAxesActor* axes)
  {
    // Naming the members through the subclass satisfies the protected access, yet the pointers
    // have the base class's type and so apply to an actor that is not an AxesLabelTexts.
    char* vtkPVAxesActor::*texts[3] = { &AxesLabelTexts::XAxisLabelText,
      &AxesLabelTexts::YAxisLabelText, &AxesLabelTexts::ZAxisLabelText };
    std::string result;
    for (int i = 0; i < 3; ++i)
    {
      // A null text reads as empty, so labels "x", "y" and none give "x|y|", and three blank
      // labels give "||".
      const char* text = axes->*texts[i];
      result += std::string(i ? "|" : "") + (text ? text : "");
    }
    return result;
  }
};

std::string Labels(pqView* view)
{
  return AxesLabelTexts::Of(OrientationAxes(view));
}

// Without a view it creates a render view and makes it active, which matters because pqAxesLabels
// labels the active view only. A view passed in is not activated. Adding the representation emits
// the signal on which the labels are recomputed, so Labels() can be read right afterwards without
// Pump().
pqView* ShowIn(pqPipelineSource* source, pqView* view = nullptr)
{
  if (!view)
  {
    view = Builder()->createView("RenderView", Server);
    pqActiveObjects::instance().setActiveView(view);
  }
  Builder()->createDataRepresentation(source->getOutputPort(0), view);
  return view;
}

pqAutoStartInterface* Starter()
{
  for (pqAutoStartInterface* iface :
    pqApplicationCore::instance()->interfaceTracker()->interfaces<pqAutoStartInterface*>())
  {
    // The interface type is no QObject itself, hence the cross cast to reach the object name.
    if (dynamic_cast<QObject*>(iface)->objectName() == "pqAboutKORVATOOLSStarter")
    {
      return iface;
    }
  }
  return nullptr;
}
}

// With all three settings on, the expected pipeline is reader to Calculator to Threshold, with
// AnnotateFieldData hanging directly on the reader.
TEST(PostFilters, FirstUpdateAddsMappingThresholdAndAnnotationOnce)
{
  SetPostSettings(1, 1, 1);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqPipelineSource* mapping = ConsumerOfType(reader, "Calculator");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->getSMName(), QString("Mapping"));
  // The two mapping arrays replace the first two coordinates, while the third axis has no array
  // and keeps coordsZ. CoordinateResults makes the calculator write the result to the points
  // instead of a new array.
  EXPECT_STREQ(vtkSMPropertyHelper(mapping->getProxy(), "Function").GetAsString(0),
    "iHat*mappingx + jHat*mappingy + kHat*coordsZ");
  EXPECT_EQ(vtkSMPropertyHelper(mapping->getProxy(), "CoordinateResults").GetAsInt(0), 1);

  pqPipelineSource* threshold = ConsumerOfType(mapping, "Threshold");
  ASSERT_NE(threshold, nullptr);
  // Elements 3 and 4 of an input array selection are the field association and the array name;
  // association 1 is cell data in VTK.
  vtkSMPropertyHelper scalars(threshold->getProxy(), "SelectInputScalars");
  EXPECT_STREQ(scalars.GetAsString(3), "1");
  EXPECT_STREQ(scalars.GetAsString(4), "indicator");
  EXPECT_DOUBLE_EQ(
    vtkSMPropertyHelper(threshold->getProxy(), "LowerThreshold").GetAsDouble(0), 0.5);
  EXPECT_DOUBLE_EQ(
    vtkSMPropertyHelper(threshold->getProxy(), "UpperThreshold").GetAsDouble(0), 2.0);

  EXPECT_NE(ConsumerOfType(reader, "AnnotateFieldData"), nullptr);
  // Creating the filters must not take the selection away from the reader. Its two consumers are
  // the calculator and the annotation; the threshold counts for the calculator.
  EXPECT_EQ(pqActiveObjects::instance().activeSource(), reader);
  EXPECT_EQ(Consumers(reader).size(), 2);

  // A later update of the same reader adds nothing.
  vtkSMPropertyHelper(reader->getProxy(), "KORVADimsPosDataInfo").Set(2, 1.5);
  reader->getProxy()->UpdateVTKObjects();
  reader->updatePipeline();
  EXPECT_EQ(Consumers(reader).size(), 2);
  EXPECT_EQ(Consumers(mapping).size(), 1);
}

// Follows one reader through a change of its visualization space and compares the outcome with a
// reader that had the plane as its space from the start.
TEST(PostFilters, ASpaceChangeAddsTheFiltersTheNewSpaceCalls)
{
  SetPostSettings(1, 0, 0);
  // First shown along the parameter line k: the mapping arrays live on the plane.
  pqPipelineSource* reader = Builder()->createReader("sources", "KORVAReader",
    QStringList(QString::fromStdString(DataFile("post_filters.korva"))), Server);
  auto* proxy = vtkSMSourceProxy::SafeDownCast(reader->getProxy());
  proxy->UpdatePipelineInformation();
  vtkSMPropertyHelper info(proxy, "VisualizationSpaceInfo");
  vtkSMPropertyHelper space(proxy, "VisualizationSpaceStatus");
  // Two pairs are written by hand: element 1 is the plane's status and element 3 that of the line,
  // so "0" and "1" choose the line. OpenReader() cannot be used here because it chooses the first
  // dim.
  space.SetNumberOfElements(4);
  space.Set(0, info.GetAsString(0));
  space.Set(1, "0");
  space.Set(2, info.GetAsString(2));
  space.Set(3, "1");
  proxy->UpdateVTKObjects();
  reader->updatePipeline();
  Pump();
  // Later counts are taken relative to this one, so the test asks only for the one filter that the
  // change adds.
  const int before = Consumers(reader).size();
  ASSERT_EQ(ConsumerOfType(reader, "Calculator"), nullptr);

  // The plane becomes the space: its mapping calculator appears, as for a reader opened so.
  space.Set(1, "1");
  space.Set(3, "0");
  proxy->UpdateVTKObjects();
  reader->updatePipeline();
  Pump();
  pqPipelineSource* mapping = ConsumerOfType(reader, "Calculator");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->getSMName(), QString("Mapping"));
  EXPECT_EQ(Consumers(reader).size(), before + 1);
  // This second reader supplies the reference formula. Both calculators must have the same
  // Function, whichever way the plane became the space.
  pqPipelineSource* direct = OpenReader("post_filters.korva");
  direct->updatePipeline();
  Pump();
  ASSERT_NE(ConsumerOfType(direct, "Calculator"), nullptr);
  EXPECT_STREQ(vtkSMPropertyHelper(mapping->getProxy(), "Function").GetAsString(0),
    vtkSMPropertyHelper(ConsumerOfType(direct, "Calculator")->getProxy(), "Function")
      .GetAsString(0));

  // Back and forth: nothing doubles.
  for (const char* plane : { "0", "1" })
  {
    space.Set(1, plane);
    space.Set(3, plane[0] == '0' ? "1" : "0");
    proxy->UpdateVTKObjects();
    reader->updatePipeline();
    Pump();
  }
  EXPECT_EQ(Consumers(reader).size(), before + 1);
}

// Counts over the whole server and not below one reader, which also works after a state is loaded,
// when the pointers to the former sources are no longer valid.
int CountOfType(const char* xmlName)
{
  int count = 0;
  auto model = pqApplicationCore::instance()->getServerManagerModel();
  for (pqPipelineSource* source : model->findItems<pqPipelineSource*>(Server))
  {
    count += QString(source->getProxy()->GetXMLName()) == xmlName ? 1 : 0;
  }
  return count;
}

TEST(PostFilters, AnnotationIsAppliedWithItsSourceInAPlaceOfItsOwn)
{
  SetPostSettings(0, 0, 1);
  // One view is created and activated ahead of both readers, so that their two annotations meet in
  // the same view and have to share its space.
  pqView* view = Builder()->createView("RenderView", Server);
  pqActiveObjects::instance().setActiveView(view);
  QList<int> places;
  for (const char* name : { "post_filters.korva", "other_names.korva" })
  {
    pqPipelineSource* reader = OpenReader(name);
    ShowIn(reader, view);
    Pump();
    pqPipelineSource* annotation = ConsumerOfType(reader, "AnnotateFieldData");
    ASSERT_NE(annotation, nullptr);
    // UNMODIFIED means that nothing waits for Apply: the annotation has been accepted together
    // with its reader.
    EXPECT_EQ(annotation->modifiedState(), pqProxy::UNMODIFIED) << name;
    pqDataRepresentation* text = annotation->getRepresentation(view);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_TRUE(text->isVisible());
    // The source stays on screen beside its annotation.
    EXPECT_TRUE(reader->getRepresentation(view)->isVisible());
    // Both locations are collected and compared after the loop; equal values would put one text on
    // top of the other.
    places.push_back(vtkSMPropertyHelper(text->getProxy(), "WindowLocation").GetAsInt());
  }
  EXPECT_NE(places[0], places[1]);
}

TEST(PostFilters, StateFileRestoresTheAnnotationWithoutAddingOne)
{
  SetPostSettings(0, 0, 1);
  // The checks below use absolute counts, so sources left by earlier tests have to go first.
  Builder()->destroySources(Server);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  ShowIn(reader);
  Pump();
  ASSERT_EQ(CountOfType("AnnotateFieldData"), 1);

  QTemporaryDir dir;
  const QString state = dir.filePath("post_filters.pvsm");
  ASSERT_TRUE(pqApplicationCore::instance()->saveState(state));
  // With the sources gone, whatever is counted after loading comes from the state file or was
  // added in reaction to it. The reader pointer must not be used from here on.
  Builder()->destroySources(Server);
  pqApplicationCore::instance()->loadState(state.toUtf8().constData(), Server);
  auto model = pqApplicationCore::instance()->getServerManagerModel();
  // Updating each restored source gives the reader its first update since loading, the moment at
  // which a newly opened reader receives its filters. A count of 2 would mean that an annotation
  // was added beside the restored one.
  for (pqPipelineSource* source : model->findItems<pqPipelineSource*>(Server))
  {
    source->updatePipeline();
  }
  Pump();
  EXPECT_EQ(CountOfType("KORVAReader"), 1);
  EXPECT_EQ(CountOfType("AnnotateFieldData"), 1);
}

TEST(PostFilters, SettingsOffAndNoReconstruction)
{
  SetPostSettings(0, 1, 0);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  // With the mapping off there is no calculator to hang on, so the threshold becomes a direct
  // consumer of the reader.
  ASSERT_EQ(Consumers(reader).size(), 1);
  EXPECT_STREQ(Consumers(reader)[0]->getProxy()->GetXMLName(), "Threshold");

  SetPostSettings(1, 1, 1);
  // Opened without reconstruction, the reader gets no filters although all three settings are on.
  // Switching reconstruction on afterwards must not add them either.
  pqPipelineSource* raw = OpenReader("post_filters.korva", 0);
  EXPECT_EQ(Consumers(raw).size(), 0);
  vtkSMPropertyHelper(raw->getProxy(), "DoReconstruction").Set(1);
  raw->getProxy()->UpdateVTKObjects();
  raw->updatePipeline();
  EXPECT_EQ(Consumers(raw).size(), 0);
}

TEST(AxesLabels, FollowTheVisibleSpaceNames)
{
  SetPostSettings(0, 0, 0);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* view = ShowIn(reader);
  // The space has two coordinate names, so the third label is blank and does not fall back to "Z".
  EXPECT_EQ(Labels(view), "x|y|");

  // Shown below a hidden reader, a filter still reaches it.
  pqPipelineSource* slice = Builder()->createFilter("filters", "Cut", reader, 0);
  slice->updatePipeline();
  ShowIn(slice, view);
  // Hiding the reader leaves the slice as the only visible source. The names are then found by
  // climbing from the slice to its input.
  reader->getRepresentation(view)->setVisible(false);
  EXPECT_EQ(Labels(view), "x|y|");

  // Two readers agreeing on the names keep them.
  pqPipelineSource* same = OpenReader("post_filters.korva");
  ShowIn(same, view);
  EXPECT_EQ(Labels(view), "x|y|");
  same->getRepresentation(view)->setVisible(false);

  // This file names its coordinates r and s. The visible slice still proposes x and y, so the
  // first two slots disagree and are blanked, and the third has no proposal.
  pqPipelineSource* other = OpenReader("other_names.korva");
  ShowIn(other, view);
  EXPECT_EQ(Labels(view), "||");

  other->getRepresentation(view)->setVisible(false);
  slice->getRepresentation(view)->setVisible(false);
  // A sphere has no KORVA reader above it and proposes nothing, which brings back the default
  // letters.
  pqPipelineSource* sphere = Builder()->createSource("sources", "SphereSource", Server);
  ShowIn(sphere, view);
  EXPECT_EQ(Labels(view), "X|Y|Z");
}

TEST(AxesLabels, StatusPairsAreMatchedByName)
{
  SetPostSettings(0, 0, 0);
  // The first dim's "1" now stands in the second pair. Reading statuses by position would choose
  // the second dim and label the axes with its name instead.
  pqPipelineSource* reader = OpenReader("post_filters.korva", 1, true);
  pqView* view = ShowIn(reader);
  EXPECT_EQ(Labels(view), "x|y|");
}

TEST(AxesLabels, OnlyRenderViewsAreLabelled)
{
  SetPostSettings(0, 0, 0);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* render = ShowIn(reader);
  EXPECT_EQ(Labels(render), "x|y|");
  // With a spreadsheet active, a new reader's names reach no view (and nothing breaks).
  pqView* sheet = Builder()->createView("SpreadSheetView", Server);
  pqActiveObjects::instance().setActiveView(sheet);
  pqPipelineSource* other = OpenReader("other_names.korva");
  ShowIn(other, sheet);
  // The spreadsheet is still the active view, so showing the second reader in the render view does
  // not relabel it. Had it been relabelled, x, y against r, s would give "||".
  ShowIn(other, render);
  EXPECT_EQ(Labels(render), "x|y|");
}

TEST(AxesLabels, StoredSettingOffLeavesLabels)
{
  SetPostSettings(0, 0, 0);
  // The key is read at each label update, so storing it takes effect without restarting the
  // behaviour. The actor then keeps the letters it was created with.
  pqApplicationCore::instance()->settings()->setValue(
    "KorvaSettings.UpdateOrientationAxesLabels", false);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* view = ShowIn(reader);
  EXPECT_EQ(Labels(view), "X|Y|Z");
  // The setting is shared through the application core, so it is switched back on for tests that
  // run later in the same process.
  pqApplicationCore::instance()->settings()->setValue(
    "KorvaSettings.UpdateOrientationAxesLabels", true);
}

TEST(AxesLabels, HiddenAxesShowTheCurrentNames)
{
  SetPostSettings(0, 0, 0);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* view = ShowIn(reader);
  EXPECT_EQ(Labels(view), "x|y|");

  // In the application the hidden triad's renderer leaves the window (its widget has an
  // interactor there); the test takes it out and puts it back as that widget does.
  vtkSMProxy* viewProxy = view->getProxy();
  auto renderView = vtkPVRenderView::SafeDownCast(view->getViewProxy()->GetClientSideView());
  vtkRenderWindow* window = renderView->GetRenderWindow();
  vtkPVAxesActor* axes = OrientationAxes(view);
  // The smart pointer keeps the renderer alive while it is out of the window, since removing it
  // drops the window's own reference.
  vtkSmartPointer<vtkRenderer> triad;
  window->GetRenderers()->InitTraversal();
  while (vtkRenderer* renderer = window->GetRenderers()->GetNextItem())
  {
    if (renderer->GetViewProps()->IsItemPresent(axes))
    {
      triad = renderer;
    }
  }
  ASSERT_NE(triad.GetPointer(), nullptr);
  // The property event clears the remembered labels and defers an update to a zero timer. The
  // renderer is removed before Pump() lets that timer fire, so the update finds no axes actor and
  // must cope with that.
  vtkSMPropertyHelper(viewProxy, "OrientationAxesVisibility").Set(0);
  viewProxy->UpdateVTKObjects();
  window->RemoveRenderer(triad);
  Pump();

  // The names change from x, y to r, s while the axes are out of reach, so none of these updates
  // can write the labels.
  pqPipelineSource* other = OpenReader("other_names.korva");
  ShowIn(other, view);
  reader->getRepresentation(view)->setVisible(false);
  Pump();
  // The renderer is back in the window before Pump() runs the deferred update, which can then find
  // the actor and write the names that changed meanwhile.
  vtkSMPropertyHelper(viewProxy, "OrientationAxesVisibility").Set(1);
  viewProxy->UpdateVTKObjects();
  window->AddRenderer(triad);
  Pump();
  EXPECT_EQ(Labels(view), "r|s|");
}

TEST(AxesLabels, LoadedStateShowsTheSpaceNames)
{
  SetPostSettings(0, 0, 0);
  Builder()->destroySources(Server);
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* view = ShowIn(reader);
  Pump();
  ASSERT_EQ(Labels(view), "x|y|");

  QTemporaryDir dir;
  const QString state = dir.filePath("axes_labels.pvsm");
  ASSERT_TRUE(pqApplicationCore::instance()->saveState(state));
  // As after Reset Session: no source, no view, no active view.
  Builder()->destroySources(Server);
  Builder()->destroy(view);
  pqActiveObjects::instance().setActiveView(nullptr);
  Pump();
  pqApplicationCore::instance()->loadState(state.toUtf8().constData(), Server);
  Pump();
  auto model = pqApplicationCore::instance()->getServerManagerModel();
  const QList<pqView*> views = model->findItems<pqView*>(Server);
  ASSERT_EQ(views.size(), 1);
  // The label update is connected to the change of the active view through a queued connection, so
  // it takes the following Pump() to run it.
  pqActiveObjects::instance().setActiveView(views[0]);
  Pump();
  EXPECT_EQ(Labels(views[0]), "x|y|");
}

TEST(OnBlockDefaults, PlanesStartAtTheCentreOfTheChosenBlocks)
{
  SetPostSettings(0, 0, 0);
  // Raw meshes: block 1 the mu line along x (y = 0), block 2 the x, y plane up to y = 2.
  pqPipelineSource* reader = OpenReader("line_beside_plane.korva", 0);
  vtkSMPropertyHelper space(reader->getProxy(), "VisualizationSpaceStatus");
  // Both dims are made visible so that the input has two blocks to choose from. DoReconstruction
  // is 0, which leaves the raw meshes as they are.
  space.Set(1, "1");
  space.Set(3, "1");
  reader->getProxy()->UpdateVTKObjects();
  reader->updatePipeline();
  for (const char* name : { "SliceOnBlock", "ClipOnBlock" })
  {
    SCOPED_TRACE(name);
    pqPipelineSource* filter = Builder()->createFilter("filters", name, reader);
    vtkSMProxy* proxy = filter->getProxy();
    // The two filters keep their plane under different property names; apart from that, the same
    // expectations apply to both.
    vtkSMProxy* plane = vtkSMPropertyHelper(
      proxy, std::string(name) == "SliceOnBlock" ? "CutFunction" : "ClipFunction")
                          .GetAsProxy();
    ASSERT_NE(plane, nullptr);
    const auto origin = [plane](int a)
    { return vtkSMPropertyHelper(plane, "Origin").GetAsDouble(a); };
    // The line lies at y = 0 and the plane reaches y = 2, so the centre of the whole input has y =
    // 1. Choosing the line alone moves it to y = 0.
    EXPECT_DOUBLE_EQ(origin(1), 1.0) << "the whole input's centre to start with";
    // As the panel's block tree chooses: the unchecked value.
    vtkSMUncheckedPropertyHelper(proxy, "BlockIndices").Set(1);
    Pump();
    EXPECT_DOUBLE_EQ(origin(0), 0.5);
    EXPECT_DOUBLE_EQ(origin(1), 0.0) << "the centre of the mu line";
    // A plane the user moved stays where it is.
    const double moved[3] = { 0.25, 0.5, 0.0 };
    // The origin is now away from the centre of the blocks chosen last, which marks it as the
    // user's own. Choosing block 2 must therefore leave both coordinates as set.
    vtkSMPropertyHelper(plane, "Origin").Set(moved, 3);
    vtkSMUncheckedPropertyHelper(proxy, "BlockIndices").Set(2);
    Pump();
    EXPECT_DOUBLE_EQ(origin(0), 0.25);
    EXPECT_DOUBLE_EQ(origin(1), 0.5);
    // The filter goes before the next round and before its reader, so each filter type starts from
    // an input without other consumers.
    Builder()->destroy(filter);
  }
  Builder()->destroy(reader);
}

// Joins the odd elements, the values of the name and value pairs: a first dim shown and a second
// one hidden give "10".
std::string SpaceStatuses(pqPipelineSource* source)
{
  vtkSMPropertyHelper status(source->getProxy(), "VisualizationSpaceStatus");
  std::string text;
  for (unsigned int e = 1; e < status.GetNumberOfElements(); e += 2)
  {
    text += status.GetAsString(e);
  }
  return text;
}

TEST(NewReaders, OpenedInTheWindowShowTheKORVADimWithTheMostCoordinates)
{
  SetPostSettings(0, 0, 0);
  struct Row
  {
    const char* File;
    const char* Statuses;
    vtkIdType Points; // of the mesh of that KORVA dim
  };
  // The plane first; a parameter line before a plane (the plane is taken).
  const Row rows[] = { { "post_filters.korva", "10", 12 },
    { "line_beside_plane.korva", "01", 15 } };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.File);
    pqPipelineSource* reader = Builder()->createReader(
      "sources", "KORVAReader", QStringList(QString::fromStdString(DataFile(row.File))), Server);
    // The statuses are checked before anything is pushed or updated, so the choice has to be made
    // while the reader is being created. The point count then shows that the pipeline really
    // delivers the mesh of that dim.
    EXPECT_EQ(SpaceStatuses(reader), row.Statuses);
    reader->getProxy()->UpdateVTKObjects();
    reader->updatePipeline();
    EXPECT_EQ(reader->getOutputPort(0)->getDataInformation()->GetNumberOfPoints(), row.Points);
  }

  // A reader made as Python makes it keeps the proxy's own values.
  vtkSmartPointer<vtkSMProxy> proxy;
  // NewProxy returns a reference owned by the caller; TakeReference adopts it without counting it
  // twice.
  proxy.TakeReference(Server->proxyManager()->NewProxy("sources", "KORVAReader"));
  vtkNew<vtkSMParaViewPipelineController> controller;
  // The file name is set between the two initialization steps, so that defaults depending on the
  // file can be worked out in the second. Registration then makes the proxy known to the client's
  // model, where the pqPipelineSource is looked up.
  controller->PreInitializeProxy(proxy);
  vtkSMPropertyHelper(proxy, "FileName").Set(DataFile("post_filters.korva").c_str());
  proxy->UpdateVTKObjects();
  controller->PostInitializeProxy(proxy);
  controller->RegisterPipelineProxy(proxy);
  auto model = pqApplicationCore::instance()->getServerManagerModel();
  // Going through the controller bypasses pqObjectBuilder, so no dim is chosen and both statuses
  // stay "0".
  EXPECT_EQ(SpaceStatuses(model->findItem<pqPipelineSource*>(proxy)), "00");
}

TEST(Starter, ShutdownStopsBothBehaviours)
{
  SetPostSettings(1, 1, 1);
  pqAutoStartInterface* starter = Starter();
  ASSERT_NE(starter, nullptr);
  // Nothing starts the behaviours again afterwards, so tests that rely on them have to run earlier
  // in the same process. All three filter settings are on to show that it is the shutdown that
  // keeps the reader without consumers.
  starter->shutdown();
  pqPipelineSource* reader = OpenReader("post_filters.korva");
  pqView* view = ShowIn(reader);
  EXPECT_EQ(Consumers(reader).size(), 0);
  EXPECT_EQ(Labels(view), "X|Y|Z");
}

// One row of the table: mapping arrays with their component counts, the names of the space
// coordinates and the calculator function expected from them.
struct MappingCase
{
  const char* Name;
  QVector<pqPostFilters::MappingArray> Arrays;
  QStringList Space;
  const char* Function; // empty: no calculator
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const MappingCase& c)
{
  return os << c.Name;
}

class MappingFunctions : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(MappingFunctions, FollowTheMappingArraysAndSpaceNames)
{
  const MappingCase& c = GetParam();
  EXPECT_EQ(pqPostFilters::MappingFunction(c.Arrays, c.Space).toStdString(), c.Function);
}

// One-component arrays replace the coordinate of their axis, and axes without one keep coordsX,
// coordsY or coordsZ. A three-component array is added to the coordinates as a displacement. Case
// does not matter in the prefix, and of two arrays for x the later one wins. A name with a minus
// sign is quoted so that the calculator does not read a subtraction. The last argument turns each
// row's name into a test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Table, MappingFunctions,
  ::testing::Values(MappingCase{ "Coordinates", { { "mappingx", 1 }, { "mappingy", 1 } },
                      { "x", "y" }, "iHat*mappingx + jHat*mappingy + kHat*coordsZ" },
    MappingCase{ "Displacement", { { "Mappingxyz", 3 } }, { "x", "y", "z" },
      " + iHat*(Mappingxyz_X+ coordsX) + jHat*(Mappingxyz_Y+ coordsY) + kHat*(Mappingxyz_Z+ "
      "coordsZ)" },
    MappingCase{ "OnlyAThirdAxis", { { "mappingz", 1 } }, { "x", "y" }, "" },
    MappingCase{ "LaterArrayWins", { { "MAPPING_x", 1 }, { "mapping_x", 1 } }, { "x", "y" },
      "iHat*mapping_x + jHat*coordsY + kHat*coordsZ" },
    MappingCase{ "TwoComponentsIgnored", { { "mappingxy", 2 } }, { "x", "y" }, "" },
    MappingCase{ "NoArrays", {}, { "x", "y" }, "" },
    MappingCase{ "QuotedName", { { "mapping-x", 1 } }, { "x" },
      "iHat*\"mapping-x\" + jHat*coordsY + kHat*coordsZ" },
    MappingCase{ "QuoteInNameRefused", { { "mapping\"x", 1 } }, { "x" }, "" }),
  [](const ::testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.Name); });

int main(int argc, char** argv)
{
  // Has to be set before QApplication is constructed, because the platform is chosen there; no
  // display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs without the plug-in's environment.
  if (::testing::GTEST_FLAG(list_tests))
  {
    // Listing needs neither the application nor the server, so it returns before either is
    // created.
    return RUN_ALL_TESTS();
  }
  QApplication app(argc, argv);
  pqPVApplicationCore core(argc, argv);
  Server =
    pqApplicationCore::instance()->getObjectBuilder()->createServer(pqServerResource("builtin:"));
  const char* plugin = KORVA_PLUGIN_FILE;
  QString error;
  if (!plugin ||
    core.getPluginManager()->loadExtension(Server, plugin, &error, false) !=
      pqPluginManager::LOADED)
  {
    std::cerr << "cannot load the plug-in: " << error.toStdString() << std::endl;
    return 1;
  }
  // The client's settings proxies of a newly loaded plug-in are made as ParaView's GUI makes them.
  vtkNew<vtkSMParaViewPipelineController> controller;
  controller->UpdateSettingsProxies(Server->session());
  return RUN_ALL_TESTS();
}
