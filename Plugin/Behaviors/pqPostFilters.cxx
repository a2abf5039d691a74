/*
 * Builds post-processing filters below a source and shows them in a later turn of the event loop.
 * ConnectSource reads the settings and links a source's data updates to SetMappAndThredhold, which
 * runs once per source and space choice. That run chains the threshold below the calculator when
 * there is one, puts the annotation directly below the source, and queues what it made in
 * PendingShows. ShowCreatedFilters then empties the queue, shows the filters in creation order and
 * renders each view once. RunSpaces holds the choice last handled for each source, and Forget
 * clears it on removal.
 */
#include "pqPostFilters.h"

#include "pqKORVASourceInfo.h"
#include "vtkKORVAGeneralSettings.h"

#include <pqActiveObjects.h>
#include <pqApplicationCore.h>
#include <pqDataRepresentation.h>
#include <pqObjectBuilder.h>
#include <pqOutputPort.h>
#include <pqPipelineFilter.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <pqView.h>
#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkPVArrayInformation.h>
#include <vtkPVDataInformation.h>
#include <vtkPVDataSetAttributesInformation.h>
#include <vtkSMParaViewPipelineControllerWithRendering.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMSourceProxy.h>
#include <vtkSMViewProxy.h>

#include <QMap>
#include <QRegularExpression>
#include <QTimer>

namespace
{
const vtkLogger::Verbosity LogVerbosity = vtkLogger::VERBOSITY_1;

// Only the first four characters count: "mapping" is compared as "mapp", so "MAPP_1" matches and
// the shorter "map" does not.
bool StartsLike(const QString& name, const QString& word)
{
  return name.left(4).compare(word.left(4), Qt::CaseInsensitive) == 0;
}

/// Key (a one-character coordinate name) to calculator operand.
QMap<QString, QString> MappingTable(const QVector<pqPostFilters::MappingArray>& arrays)
{
  static const char* suffixes[3] = { "_X", "_Y", "_Z" };
  QMap<QString, QString> table;
  for (const auto& array : arrays)
  {
    const QString& name = array.Name;
    // A scalar array is keyed by its last character: "mapping_R" serves coordinate R. When two
    // arrays give the same key, the later one wins.
    if (array.NumberOfComponents == 1)
    {
      table[name.right(1)] = name;
    }
    else if (array.NumberOfComponents == 3 && name.size() >= 3)
    {
      for (int c = 0; c < 3; ++c)
      {
        // The last three characters name the coordinates of the three components: "mappingRTZ"
        // gives R to "mappingRTZ_X", T to "mappingRTZ_Y" and Z to "mappingRTZ_Z".
        table[QString(name.at(name.size() - 3 + c))] = name + suffixes[c];
      }
    }
  }
  return table;
}

/// One of the X, Y, Z terms; a mapping operand starting with M is a displacement.
QString MappingTerm(
  const QMap<QString, QString>& table, const QStringList& spaceNames, int axis, bool& usedTable)
{
  static const char* hats[3] = { "iHat", "jHat", "kHat" };
  static const char* coords[3] = { "coordsX", "coordsY", "coordsZ" };
  const QString separator = axis == 0 ? "" : " + ";
  // Keys are one character long, so a longer coordinate name finds no entry. An axis beyond the
  // end of spaceNames finds none either.
  const auto entry =
    axis < spaceNames.size() ? table.constFind(spaceNames[axis]) : table.constEnd();
  const QString operand =
    entry != table.constEnd() ? pqPostFilters::CalculatorOperand(entry.value()) : QString();
  // Without an entry, or with a name the parser cannot take, the axis keeps its own coordinate and
  // does not count as mapped.
  if (operand.isEmpty())
  {
    return separator + hats[axis] + "*" + coords[axis];
  }
  usedTable = true;
  // The test looks at the raw table entry because the operand may begin with a quote. It is
  // case-sensitive, unlike IsMappingArray: "Mapping_X" is added to the coordinate, "mapping_X"
  // replaces it.
  if (entry.value().startsWith('M'))
  {
    return QString(" + ") + hats[axis] + "*(" + operand + "+ " + coords[axis] + ")";
  }
  return separator + hats[axis] + "*" + operand;
}

QVector<pqPostFilters::MappingArray> MappingArrays(vtkPVDataSetAttributesInformation* points)
{
  QVector<pqPostFilters::MappingArray> arrays;
  for (int i = 0; i < points->GetNumberOfArrays(); ++i)
  {
    vtkPVArrayInformation* info = points->GetArrayInformation(i);
    const QString name = QString::fromUtf8(info->GetName());
    if (pqPostFilters::IsMappingArray(name))
    {
      arrays.push_back({ name, info->GetNumberOfComponents() });
    }
  }
  return arrays;
}

/// The space choice as the proxy holds it (no trip to the server, every live update asks).
QString SpaceChoice(vtkSMProxy* proxy)
{
  QString choice;
  // The last argument makes the helper quiet, so a proxy without this property gives an empty text
  // and no warning.
  vtkSMPropertyHelper status(proxy, "VisualizationSpaceStatus", true);
  for (unsigned int e = 0; e < status.GetNumberOfElements(); ++e)
  {
    // Each element gets a leading bar, which keeps neighbours apart: the pairs X, 1 and Y, 0
    // become "|X|1|Y|0".
    choice += QLatin1Char('|') + QString::fromUtf8(status.GetAsString(e));
  }
  return choice;
}

/// A filter of that XML name (and that name, when given) right below the source.
pqPipelineSource* FilterBelow(pqPipelineSource* source, const char* xmlName, const char* name)
{
  // Only direct consumers are looked at, so a filter further down the pipeline does not count as
  // already made.
  for (pqPipelineSource* consumer : source->getAllConsumers())
  {
    if (QString(consumer->getProxy()->GetXMLName()) == xmlName &&
      (!name || consumer->getSMName() == name))
    {
      return consumer;
    }
  }
  return nullptr;
}

// Gives -1 when the output has no mapping array.
int FirstMappingIndex(vtkPVDataSetAttributesInformation* points)
{
  for (int i = 0; i < points->GetNumberOfArrays(); ++i)
  {
    if (pqPostFilters::IsMappingArray(QString::fromUtf8(points->GetArrayInformation(i)->GetName())))
    {
      return i;
    }
  }
  return -1;
}

// Gives an empty string when there is no such array, which CreateThreshold takes as nothing to
// filter by.
QString FirstIndicatorArray(vtkPVDataSetAttributesInformation* cells)
{
  for (int i = 0; i < cells->GetNumberOfArrays(); ++i)
  {
    const QString name = QString::fromUtf8(cells->GetArrayInformation(i)->GetName());
    if (pqPostFilters::IsIndicatorArray(name))
    {
      return name;
    }
  }
  return QString();
}

vtkPVDataInformation* OutputInformation(pqPipelineSource* source)
{
  return source->getOutputPort(0)->getDataInformation();
}

/// Window places of text representations, in the order annotations take them: the upper
/// corners first, the lower ones last (the orientation axes and the colour legend sit there).
const int AnnotationPlaces[] = { 4, 5, 6, 3, 2, 1 };

bool IsVisibleText(pqDataRepresentation* representation)
{
  return representation->isVisible() &&
    QString(representation->getProxy()->GetXMLName()) == "TextSourceRepresentation";
}

/// The place used by the fewest other visible texts of the view, the earliest on a tie.
int FreeAnnotationPlace(pqView* view, vtkSMProxy* ownRepresentation)
{
  QMap<int, int> uses;
  for (pqRepresentation* item : view->getRepresentations())
  {
    auto representation = qobject_cast<pqDataRepresentation*>(item);
    // The text being placed is left out of the count; otherwise its present place would count
    // against itself.
    if (representation && representation->getProxy() != ownRepresentation &&
      IsVisibleText(representation))
    {
      ++uses[vtkSMPropertyHelper(representation->getProxy(), "WindowLocation").GetAsInt()];
    }
  }
  int best = AnnotationPlaces[0];
  for (int place : AnnotationPlaces)
  {
    // The strict comparison keeps the earlier place on a tie. With one text each in 4 and 5 and
    // none elsewhere, 6 is taken; with one in all six, 4 is taken again.
    if (uses.value(place) < uses.value(best))
    {
      best = place;
    }
  }
  return best;
}

/// The views that show the source, or the active view when none does yet.
QList<pqView*> ViewsShowing(pqPipelineSource* source)
{
  QList<pqView*> views;
  for (pqView* view : source->getViews())
  {
    pqDataRepresentation* representation = source->getRepresentation(view);
    if (representation && representation->isVisible())
    {
      views.push_back(view);
    }
  }
  // The list can still be empty when there is no active view, and callers must allow for that.
  if (views.isEmpty() && pqActiveObjects::instance().activeView())
  {
    views.push_back(pqActiveObjects::instance().activeView());
  }
  return views;
}

/// Shows a filter in a view as an apply would: its input hidden when the filter replaces it,
/// a text in a place of its own.
void ShowInView(pqPipelineSource* filter, pqView* view)
{
  vtkNew<vtkSMParaViewPipelineControllerWithRendering> controller;
  vtkSMViewProxy* viewProxy = view->getViewProxy();
  vtkSMProxy* representation = controller->Show(filter->getSourceProxy(), 0, viewProxy);
  if (!representation)
  {
    return;
  }
  if (QString(representation->GetXMLName()) == "TextSourceRepresentation")
  {
    vtkSMPropertyHelper(representation, "WindowLocation")
      .Set(FreeAnnotationPlace(view, representation));
    // Pushed here because the place was set after Show had already set up the representation.
    representation->UpdateVTKObjects();
  }
  auto asFilter = qobject_cast<pqPipelineFilter*>(filter);
  // The input is hidden in this view only. For a threshold below a calculator, the calculator
  // shown just before is hidden in its turn, leaving the last filter of the chain visible.
  if (asFilter && asFilter->replaceInput() > 0)
  {
    for (pqOutputPort* input : asFilter->getAllInputs())
    {
      controller->Hide(input->getSourceProxy(), input->getPortNumber(), viewProxy);
    }
  }
}
}

pqPostFilters::pqPostFilters(QObject* parent)
  : Superclass(parent)
{
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  // The direct connection runs ConnectSource within the signal itself, so the source's data
  // updates are already linked when the emission returns.
  QObject::connect(model, SIGNAL(sourceAdded(pqPipelineSource*)), this,
    SLOT(ConnectSource(pqPipelineSource*)), Qt::DirectConnection);
  QObject::connect(
    model, SIGNAL(sourceRemoved(pqPipelineSource*)), this, SLOT(Forget(pqPipelineSource*)));
}

pqPostFilters::~pqPostFilters() = default;

bool pqPostFilters::IsMappingArray(const QString& name)
{
  return StartsLike(name, "mapping");
}

bool pqPostFilters::IsIndicatorArray(const QString& name)
{
  return StartsLike(name, "indic");
}

QString pqPostFilters::CalculatorOperand(const QString& name)
{
  // A component suffix is already part of the name here, so the quotes enclose both: mapping RTZ_X
  // becomes "mapping RTZ_X", while mapping_X stays bare.
  static const QRegularExpression plain("^[a-zA-Z][a-zA-Z_0-9]*$");
  if (plain.match(name).hasMatch())
  {
    return name;
  }
  // The parser has no escape for a quote inside a quoted name, so such a name is refused.
  if (name.isEmpty() || name.contains('"'))
  {
    return QString();
  }
  return '"' + name + '"';
}

QString pqPostFilters::MappingFunction(
  const QVector<MappingArray>& mappingArrays, const QStringList& spaceNames)
{
  const QMap<QString, QString> table = MappingTable(mappingArrays);
  if (table.isEmpty())
  {
    return QString();
  }
  // Set by any term that uses an array. If it stays false the text would only reproduce the
  // existing coordinates, so an empty one is returned and no calculator is made.
  bool usedTable = false;
  QString function;
  for (int axis = 0; axis < 3; ++axis)
  {
    // With the scalar array "mapping_X" and the space names X, Y, Z, the text is "iHat*mapping_X +
    // jHat*coordsY + kHat*coordsZ".
    function += MappingTerm(table, spaceNames, axis, usedTable);
  }
  return usedTable ? function : QString();
}

void pqPostFilters::ConnectSource(pqPipelineSource* source)
{
  vtkKORVAGeneralSettings* settings = vtkKORVAGeneralSettings::GetInstance();
  // The switches are read at every added source, of any kind, and shared by all runs: a run uses
  // the values read last, not those of the time its own source was added.
  this->MappingSetting = settings->GetPostReconstructionMapping();
  this->ThresholdSetting = settings->GetPostReconstructionThreshold();
  this->AnnotateSetting = settings->GetPostReconstructionAnnotateFixedDims();
  // A state file restores the filters made the first time; adding them again would double them.
  if (pqKORVASourceInfo::IsKORVASource(source) && !pqApplicationCore::instance()->isLoadingState())
  {
    QObject::connect(source, SIGNAL(dataUpdated(pqPipelineSource*)), this,
      SLOT(SetMappAndThredhold(pqPipelineSource*)), Qt::DirectConnection);
  }
}

void pqPostFilters::SetMappAndThredhold(pqPipelineSource* source)
{
  // One run per source and choice of space: a space chosen later may call for other filters.
  const QString space = SpaceChoice(source->getProxy());
  if (this->RunSpaces.value(source) == space)
  {
    return;
  }
  // Recorded before the filters are built, so that an update of the same source raised by that
  // work finds its choice handled and returns.
  this->RunSpaces.insert(source, space);
  if (!pqKORVASourceInfo::IsKORVASource(source) ||
    !pqKORVASourceInfo::Reconstructs(source->getProxy()))
  {
    return;
  }
  CreatedFilters created{ source, {} };
  const int mappingIndex = FirstMappingIndex(OutputInformation(source)->GetPointDataInformation());
  vtkVLogF(LogVerbosity, "we search for the mapping %d", mappingIndex);
  // A calculator from an earlier run is used again as the threshold's input, but is not queued for
  // showing since it was not made now.
  pqPipelineSource* thresholdInput = FilterBelow(source, "Calculator", "Mapping");
  if (!thresholdInput && mappingIndex != -1 && this->MappingSetting == 1)
  {
    vtkVLogF(LogVerbosity, "building mapping %d", mappingIndex);
    if (pqPipelineSource* mapping = this->CreateMapping(source))
    {
      thresholdInput = mapping;
      created.Filters.push_back(mapping);
    }
  }
  // Without a calculator the threshold is placed on the source itself.
  thresholdInput = thresholdInput ? thresholdInput : source;
  if (!FilterBelow(thresholdInput, "Threshold", nullptr))
  {
    if (pqPipelineSource* threshold = this->CreateThreshold(source, thresholdInput))
    {
      created.Filters.push_back(threshold);
    }
  }
  // The annotation reads the source directly, so it depends on neither the calculator nor the
  // threshold.
  if (this->AnnotateSetting == 1 && !FilterBelow(source, "AnnotateFieldData", nullptr))
  {
    if (OutputInformation(source)->GetFieldDataInformation()->GetNumberOfArrays() > 0)
    {
      created.Filters.push_back(pqApplicationCore::instance()->getObjectBuilder()->createFilter(
        "filters", "AnnotateFieldData", source, 0));
    }
    // The source is made the active one even if it had no field data to annotate.
    pqActiveObjects::instance().setActiveSource(source);
  }
  if (!created.Filters.isEmpty())
  {
    // This update usually runs inside the source's own apply, before the source is shown.
    this->PendingShows.push_back(created);
    // Several sources may queue before the timer fires. The first call then takes them all, and
    // the later calls find an empty list.
    QTimer::singleShot(0, this, SLOT(ShowCreatedFilters()));
  }
}

void pqPostFilters::Forget(pqPipelineSource* source)
{
  // The key is a bare address: if the entry stayed, a new source at the same address could seem to
  // have been handled already and get no filters.
  this->RunSpaces.remove(source);
}

void pqPostFilters::ShowCreatedFilters()
{
  const QList<CreatedFilters> pending = this->PendingShows;
  // Emptied before anything is shown, so an entry queued meanwhile goes into the fresh list and
  // waits for its own timer.
  this->PendingShows.clear();
  for (const CreatedFilters& created : pending)
  {
    if (!created.Source)
    {
      continue;
    }
    // The views must be collected before the loop, because showing a filter may hide the source,
    // and ViewsShowing would then fall back to the active view.
    const QList<pqView*> views = ViewsShowing(created.Source);
    for (const QPointer<pqPipelineSource>& filter : created.Filters)
    {
      // A filter may have been deleted since it was queued. With no view at all, the filters are
      // neither shown nor marked as applied.
      if (!filter || views.isEmpty())
      {
        continue;
      }
      for (pqView* view : views)
      {
        ShowInView(filter, view);
      }
      filter->setModifiedState(pqProxy::UNMODIFIED);
    }
    for (pqView* view : views)
    {
      view->render();
    }
  }
}

pqPipelineSource* pqPostFilters::CreateMapping(pqPipelineSource* source)
{
  vtkPVDataSetAttributesInformation* points = OutputInformation(source)->GetPointDataInformation();
  const QString function = pqPostFilters::MappingFunction(
    MappingArrays(points), pqKORVASourceInfo::SpaceCoordinateNames(source->getProxy()));
  // Nothing to map: the caller goes on with the source as the threshold's input.
  if (function.isEmpty())
  {
    return nullptr;
  }
  pqPipelineSource* calculator = pqApplicationCore::instance()->getObjectBuilder()->createFilter(
    "filters", "Calculator", source, 0);
  if (!calculator)
  {
    return nullptr;
  }
  // FilterBelow looks for exactly this name on later runs; with another name a second calculator
  // would be made.
  calculator->rename("Mapping");
  vtkSMProxy* proxy = calculator->getProxy();
  // Makes the calculator's result the new point coordinates instead of an additional array.
  vtkSMPropertyHelper(proxy, "CoordinateResults").Set(1);
  vtkSMPropertyHelper(proxy, "Function").Set(function.toUtf8().constData());
  proxy->UpdateVTKObjects();
  // Brought up to date now because a threshold may be built on this output next.
  calculator->updatePipeline();
  return calculator;
}

pqPipelineSource* pqPostFilters::CreateThreshold(pqPipelineSource* source, pqPipelineSource* input)
{
  // The indicator is looked up on the source, although the filter is placed on input, which may be
  // the calculator. The calculator moves points and passes the cell arrays on.
  const QString indicator =
    FirstIndicatorArray(OutputInformation(source)->GetCellDataInformation());
  if (indicator.isEmpty() || this->ThresholdSetting != 1)
  {
    return nullptr;
  }
  pqPipelineSource* threshold = pqApplicationCore::instance()->getObjectBuilder()->createFilter(
    "filters", "Threshold", input, 0);
  if (!threshold)
  {
    return nullptr;
  }
  const QByteArray name = indicator.toUtf8();
  vtkVLogF(LogVerbosity, " threshold using %s", name.constData());
  vtkSMProxy* proxy = threshold->getProxy();
  // Cells with an indicator between 0.5 and 2.0 are kept: a value of 1 passes, a value of 0 does
  // not.
  vtkSMPropertyHelper(proxy, "LowerThreshold").Set(0.5);
  vtkSMPropertyHelper(proxy, "UpperThreshold").Set(2.0);
  // The five strings are index, port, connection, association and array name; association 1
  // selects cell data.
  vtkSMPropertyHelper scalars(proxy, "SelectInputScalars");
  scalars.Set(0, "0");
  scalars.Set(1, "0");
  scalars.Set(2, "0");
  scalars.Set(3, "1");
  scalars.Set(4, name.constData());
  proxy->UpdateVTKObjects();
  threshold->updatePipeline();
  return threshold;
}
