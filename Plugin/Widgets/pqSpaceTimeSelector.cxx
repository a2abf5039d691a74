/*
 * Lets the user tick which KORVA dims span the visualization space and which one is the time, and
 * gives each coordinate of the remaining dims a control for its fixed value. The coordinates are
 * read from the proxy, while the trees hold the current choice and property links tie trees and
 * controls to the proxy's properties. A changed check reaches a queued slot that enforces the
 * rules, offers the change to the panel and adds or removes controls. Fixed values share one list,
 * addressed by a flat index that counts the coordinates of all dims in order. When the proxy lacks
 * a needed property, the widget stays inert.
 */
#include "pqSpaceTimeSelector.h"
#include "ui_pqSpaceTimeSelector.h"

#include "pqFixedDimensionControl.h"
#include "pqKORVALiveUpdate.h"
#include "pqKORVASourceInfo.h"

#include "pqApplicationCore.h"
#include "pqCoreUtilities.h"
#include "pqPipelineSource.h"
#include "pqServerManagerModel.h"
#include "pqSignalAdaptorSelectionTreeWidget.h"
#include "pqStatusList.h"
#include "vtkCommand.h"
#include "vtkSMDoubleVectorProperty.h"
#include "vtkSMIntVectorProperty.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"

#include <QtGlobal>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Flags that make a time item usable again after it was disabled.
const Qt::ItemFlags EnabledItemFlags(0x33);
// Counts coordinates, not KORVA dims: one dim of three coordinates fills the space just as three
// dims of one coordinate do.
const int MaxSpaceCoordinates = 3;

/// True when both describe the same coordinates (the space and time choice aside).
bool SameCoordinates(const pqKORVADescription& a, const pqKORVADescription& b)
{
  // Ranges are compared exactly, so even a slightly moved bound counts as a new description and
  // makes FollowDomain rebuild the controls.
  auto same = [](const pqKORVACoordinate& x, const pqKORVACoordinate& y)
  { return x.Name == y.Name && x.Unit == y.Unit && x.Min == y.Min && x.Max == y.Max; };
  auto sameKORVADim =
    [&same](const std::vector<pqKORVACoordinate>& x, const std::vector<pqKORVACoordinate>& y)
  { return std::equal(x.begin(), x.end(), y.begin(), y.end(), same); };
  // The four-iterator form compares lengths too, so an added or removed KORVA dim also makes the
  // descriptions differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameKORVADim);
}

// A partially checked item is not unchecked here, so it counts as chosen wherever this test is
// used.
bool IsUnchecked(QTreeWidgetItem* item)
{
  return item->checkState(0) == Qt::Unchecked;
}

// Neither pointer is owned: the tree belongs to the generated form and the name is a string
// literal.
struct TreeAndProperty
{
  QTreeWidget* Tree;
  const char* Property;
};

std::array<TreeAndProperty, 2> StatusTrees(const Ui::SpaceTimeSelector& ui)
{
  return { { { ui.VisualizationSpaceStatus, "VisualizationSpaceStatus" },
    { ui.VisualizationTimeStatus, "VisualizationTimeStatus" } } };
}
}

void QWidgetDetach::closeEvent(QCloseEvent* event)
{
  // This is the signal declared by the class, which hides QWidget::close(), so emitting it does
  // not start another close. The connected toggleDetach runs at once and moves the group back to
  // the panel before the base class handles the event.
  Q_EMIT this->close();
  this->Superclass::closeEvent(event);
}

pqSpaceTimeSelector::pqSpaceTimeSelector(
  vtkSMProxy* smproxy, vtkSMProperty* smproperty, QWidget* parentObject)
  : Superclass(smproxy, parentObject)
  , Ui(new Ui::SpaceTimeSelector())
{
  // While this is set, TransferFixedDimensions stores the values in the property but stops before
  // a live update, so building the panel does not make the source run.
  this->Constructing = 1;
  this->Ui->setupUi(this);
  if (this->objectName().isEmpty())
  {
    this->setObjectName("SpaceTimeSelector");
  }
  this->setShowLabel(false);
  this->Ui->verticalLayout->setContentsMargins(0, 0, 0, 0);

  // The panel lives on; only this widget becomes inert when the proxy is not
  // the one it was made for.
  if (!this->ReadDescription())
  {
    // RuleMessage and FixedDimensionsBox are still null and no slot is connected at this point,
    // which is why code that can still be called from outside tests Usable first.
    this->Constructing = 0;
    return;
  }

  QTreeWidget* spaceTree = this->Ui->VisualizationSpaceStatus;
  QTreeWidget* timeTree = this->Ui->VisualizationTimeStatus;
  vtkSMProperty* timeProperty = smproxy->GetProperty("VisualizationTimeStatus");
  auto* spaceAdaptor = new pqSignalAdaptorSelectionTreeWidget(spaceTree, smproperty);
  auto* timeAdaptor = new pqSignalAdaptorSelectionTreeWidget(timeTree, timeProperty);
  // Linked through the adaptors, which carry the statuses as the link's value.
  this->addPropertyLink(spaceAdaptor, "values", SIGNAL(valuesChanged()), smproperty);
  this->addPropertyLink(timeAdaptor, "values", SIGNAL(valuesChanged()), timeProperty);
  smproxy->UpdatePropertyInformation();

  // Queued: a check change made inside a rule reaches the rule again later.
  connect(timeTree, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this,
    SLOT(TimeDimsChanged(QTreeWidgetItem*, int)), Qt::QueuedConnection);
  connect(spaceTree, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this,
    SLOT(SpaceDimsChanged(QTreeWidgetItem*, int)), Qt::QueuedConnection);

  // The checks set by the links came before the connections above, so the rule for time items is
  // applied here by hand to the first ticked one.
  for (int i = 0; i < timeTree->topLevelItemCount(); ++i)
  {
    if (timeTree->topLevelItem(i)->checkState(0) == Qt::Checked)
    {
      this->SetTimeItemsEnabled(false, timeTree->topLevelItem(i));
      break;
    }
  }

  // Says why a rule took a tick back: the user sees the check vanish and nothing else.
  this->RuleMessage = new QLabel(this);
  this->RuleMessage->setObjectName("RuleMessage");
  this->RuleMessage->setWordWrap(true);
  this->RuleMessage->hide();
  this->Ui->verticalLayout->addWidget(this->RuleMessage);

  this->FixedDimensionsBox = new QGroupBox(tr("Fixed Dimensions"));
  this->FixedDimensionsBox->setObjectName("FixedDimensionsBox");
  this->FixedDimensionsBox->setCheckable(true);
  this->FixedDimensionsLayout = new QVBoxLayout(this->FixedDimensionsBox);
  this->FixedDimensionsLayout->setObjectName("FixedDimensionsLayout");
  this->FixedDimensionsLayout->setContentsMargins(0, 0, 0, 0);
  this->Ui->verticalLayout->addWidget(this->FixedDimensionsBox);
  this->ReportMissingFixedValues();

  this->UpdateFixedDimensionControls();
  this->Constructing = 0;

  // Queued, so that the group moves to another window only after its own click handling has
  // returned.
  connect(
    this->FixedDimensionsBox, SIGNAL(clicked()), this, SLOT(toggleDetach()), Qt::QueuedConnection);
  this->SetTreeHeights();
  // The adaptors rebuild the trees when the domain changes (an input of a reconstruction
  // filter lost a KORVA dim, a refresh found other ones): the description follows.
  for (QTreeWidget* tree : { spaceTree, timeTree })
  {
    // Queued, so that the description is read after the adaptor has finished with the tree. A
    // rebuild may queue several calls; the later ones find equal coordinates and leave the
    // controls alone.
    connect(tree->model(), SIGNAL(rowsInserted(const QModelIndex&, int, int)), this,
      SLOT(FollowDomain()), Qt::QueuedConnection);
    connect(tree->model(), SIGNAL(rowsRemoved(const QModelIndex&, int, int)), this,
      SLOT(FollowDomain()), Qt::QueuedConnection);
  }
  // A script (or another widget) may set the choice or the mode: the panel follows.
  for (const char* name :
    { "DoReconstruction", "VisualizationSpaceStatus", "VisualizationTimeStatus" })
  {
    // A proxy without DoReconstruction is accepted; that name is simply not followed.
    if (vtkSMProperty* followed = smproxy->GetProperty(name))
    {
      pqCoreUtilities::connect(
        followed, vtkCommand::ModifiedEvent, this, SLOT(FollowProperties()), Qt::QueuedConnection);
    }
  }
  // Its own source: the panel may be built while another one is active.
  if (auto* source =
        pqApplicationCore::instance()->getServerManagerModel()->findItem<pqPipelineSource*>(
          smproxy))
  {
    connect(source, SIGNAL(dataUpdated(pqPipelineSource*)), this,
      SLOT(FixedKORVADimsChangedFromServerSlot()), Qt::QueuedConnection);
  }
}

pqSpaceTimeSelector::~pqSpaceTimeSelector()
{
  // While detached, the group is a child of this window and goes with it. Otherwise the pointer is
  // null and the delete does nothing.
  delete this->DetachedWindow;
}

// Checks the properties in stages and reads the coordinates only when all of them exist. The
// properties with the fixed values are not tested here, because space and time can be chosen
// without them; ReportMissingFixedValues deals with those.
bool pqSpaceTimeSelector::ReadDescription()
{
  vtkSMProxy* smproxy = this->proxy();
  auto* dims = vtkSMIntVectorProperty::SafeDownCast(smproxy->GetProperty("KORVA_Dims"));
  auto* timeStatus = smproxy->GetProperty("VisualizationTimeStatus");
  if (!dims || !timeStatus)
  {
    qWarning(" Property 'KORVA_Dims' does not exist");
    this->ShowInert(tr("This source lacks the property 'KORVA_Dims' or "
                       "'VisualizationTimeStatus': no space/time selection."));
    return false;
  }
  if (!vtkSMIntVectorProperty::SafeDownCast(smproxy->GetProperty("KORVADimsDataInfo")))
  {
    this->ShowInert(tr("This source lacks the property 'KORVADimsDataInfo': "
                       "no space/time selection."));
    return false;
  }
  const bool hasMaxs = smproxy->GetProperty("KORVADimsMaxRangeDataInfo") != nullptr;
  if (!hasMaxs || !smproxy->GetProperty("KORVADimsNameDataInfo") ||
    !smproxy->GetProperty("KORVADimsUnitDataInfo") ||
    !smproxy->GetProperty("KORVADimsMinRangeDataInfo"))
  {
    qWarning(
      hasMaxs ? "error gridDimsNames or gridDimsUnits or gridDimsMins " : "error gridDimsMaxs ");
    this->ShowInert(tr("This source lacks the coordinate names, units or ranges."));
    return false;
  }
  // The result is ignored: a source that has no coordinates yet is still usable, and FollowDomain
  // picks them up when the trees change.
  this->ReadCoordinates();
  return true;
}

bool pqSpaceTimeSelector::ReadCoordinates()
{
  pqKORVADescription coordinates = pqKORVASourceInfo::Coordinates(this->proxy());
  // Returning false tells FollowDomain to keep the present controls with their links and values.
  if (SameCoordinates(coordinates, this->Coordinates))
  {
    return false;
  }
  this->Coordinates.swap(coordinates);
  return true;
}

// The trees and the description can differ in length while a domain change is being followed. With
// 4 dims described, 4 space items and 3 time items the count is 3, so an index below it is valid
// in all three.
int pqSpaceTimeSelector::KORVADimCount() const
{
  return std::min({ static_cast<int>(this->Coordinates.size()),
    this->Ui->VisualizationSpaceStatus->topLevelItemCount(),
    this->Ui->VisualizationTimeStatus->topLevelItemCount() });
}

// Does no bounds check: callers must keep korvaDim below KORVADimCount().
int pqSpaceTimeSelector::CoordinateCount(int korvaDim) const
{
  return static_cast<int>(this->Coordinates[korvaDim].size());
}

void pqSpaceTimeSelector::SetTreeHeights()
{
  // Allows 32 pixels a row and at least one row: three dims give 96, none gives 32.
  const int height = 32 * std::max(1, this->KORVADimCount());
  this->Ui->VisualizationSpaceStatus->setMaximumHeight(height);
  this->Ui->VisualizationTimeStatus->setMaximumHeight(height);
}

void pqSpaceTimeSelector::FollowDomain()
{
  if (!this->Usable)
  {
    return;
  }
  // Controls are tagged by KORVA dim and linked by flat index: a new description starts
  // them afresh, unlinked under the old one.
  std::vector<std::pair<pqFixedDimensionControl*, int>> old;
  for (pqFixedDimensionControl* control : this->Controls)
  {
    // The flat index must be taken before ReadCoordinates replaces the description. If dim 0 grows
    // from 2 coordinates to 3, the first coordinate of dim 1 moves from index 2 to 3, and
    // unlinking with 3 would miss the link made with 2.
    const pqKORVACoordinate& coordinate =
      this->Coordinates[control->KORVADimIndex][control->CoordIndex];
    old.emplace_back(control, static_cast<int>(coordinate.FlatIndex));
  }
  if (this->ReadCoordinates())
  {
    // Walks the copy, because RemoveControl erases from Controls.
    for (const auto& entry : old)
    {
      this->RemoveControl(entry.first, entry.second);
    }
    this->UpdateFixedDimensionControls();
  }
  // Done even for equal coordinates, since the number of rows in the trees may have changed.
  this->SetTreeHeights();
}

void pqSpaceTimeSelector::ShowInert(const QString& message)
{
  // Nothing sets this back to true, so an inert widget stays inert for its lifetime.
  this->Usable = false;
  this->Ui->tabWidget2->setEnabled(false);
  this->ShowMessage(message);
}

// Gives null both when the property is absent and when it has another type, so callers need a
// single test.
vtkSMDoubleVectorProperty* pqSpaceTimeSelector::Positions() const
{
  return vtkSMDoubleVectorProperty::SafeDownCast(
    this->proxy()->GetProperty("KORVADimsPosDataInfo"));
}

vtkSMDoubleVectorProperty* pqSpaceTimeSelector::UsedPositions() const
{
  return vtkSMDoubleVectorProperty::SafeDownCast(this->proxy()->GetProperty("FixedDimensionsUsed"));
}

void pqSpaceTimeSelector::ReportMissingFixedValues()
{
  // Only one message is shown. Without the positions there are no controls at all, so missing
  // values in use would not matter then.
  if (!this->Positions())
  {
    qWarning("error KORVADimsPosDataInfo ");
    this->ShowMessage(tr("This source lacks the property 'KORVADimsPosDataInfo': "
                         "its fixed dimensions cannot be set."));
  }
  else if (!this->UsedPositions())
  {
    qWarning("error FixedDimensionsUsed ");
    this->ShowMessage(tr("This source lacks the property 'FixedDimensionsUsed': "
                         "the fixed values in use are not shown."));
  }
}

void pqSpaceTimeSelector::ShowMessage(const QString& message)
{
  auto* label = new QLabel(message, this);
  label->setObjectName("MissingPropertyMessage");
  label->setWordWrap(true);
  this->Ui->verticalLayout->addWidget(label);
}

// Searches everything below the parent widget for a check box with exactly this label, so the
// label in the panel and the text here must stay the same. Gives null without a parent or a match;
// SpaceDimsChanged then applies the space limit, and CleanVisualizationSpaceStatus asks the proxy
// for the mode.
QCheckBox* pqSpaceTimeSelector::FindDoReconstructionCheckBox()
{
  QWidget* panel = this->parentWidget();
  if (!panel)
  {
    return nullptr;
  }
  for (QCheckBox* box : panel->findChildren<QCheckBox*>())
  {
    if (box->text() == "Do Reconstruction")
    {
      return box;
    }
  }
  return nullptr;
}

// Adds up the coordinates of the ticked items from the top, leaving out those of the excluded one,
// and unticks from the item that passes the limit onwards. With ticked dims of 2, 1 and 1
// coordinates the sum runs 2, 3, 4 and the third is unticked. An unticked item stays in the sum.
void pqSpaceTimeSelector::UncheckSpaceItemsOverLimit(int excluded)
{
  QTreeWidget* spaceTree = this->Ui->VisualizationSpaceStatus;
  int sum = 0;
  const int count = this->KORVADimCount();
  for (int m = 0; m < count; ++m)
  {
    QTreeWidgetItem* item = spaceTree->topLevelItem(m);
    if (m != excluded && item->checkState(0) == Qt::Checked)
    {
      sum += this->CoordinateCount(m);
    }
    // Once the running sum passes the limit every later item is unchecked too.
    if (sum > MaxSpaceCoordinates && !IsUnchecked(item))
    {
      this->ExplainUntick(item, this->SpaceLimitText());
      item->setCheckState(0, Qt::Unchecked);
    }
  }
}

void pqSpaceTimeSelector::SpaceDimsChanged(QTreeWidgetItem* item, int)
{
  QCheckBox* doReconstruction = this->FindDoReconstructionCheckBox();
  // Connected on the first item change that finds the check box, and only once: a second
  // connection would run the slot twice for each click.
  if (doReconstruction && !this->DoReconstructionConnected)
  {
    connect(doReconstruction, SIGNAL(clicked()), this, SLOT(CleanVisualizationSpaceStatus()));
    this->DoReconstructionConnected = true;
  }
  QTreeWidget* spaceTree = this->Ui->VisualizationSpaceStatus;
  const int i = spaceTree->indexOfTopLevelItem(item);
  // The call was queued, so the item may have left the tree meanwhile. Its index is then -1, and
  // the test ends before the item is dereferenced.
  if (i < 0 || i >= this->KORVADimCount() || item->isDisabled())
  {
    return;
  }
  if (doReconstruction && !doReconstruction->isChecked())
  {
    return; // Raw meshes: any set of KORVA dims may be shown.
  }
  if (!IsUnchecked(item))
  {
    this->RuleMessage->hide(); // a new tick: an earlier refusal is over
  }
  this->UncheckSpaceItemsOverLimit(i);
  // Sums the other ticked dims, so that it is the new tick that gets refused and not an older one:
  // with a dim of 2 ticked, ticking another of 2 gives 2 + 2 = 4, above 3, and the new one is
  // unticked.
  int sum = 0;
  for (int m = 0; m < this->KORVADimCount(); ++m)
  {
    if (m != i && spaceTree->topLevelItem(m)->checkState(0) == Qt::Checked)
    {
      sum += this->CoordinateCount(m);
    }
  }
  QTreeWidgetItem* timeItem = this->Ui->VisualizationTimeStatus->topLevelItem(i);
  const bool inTime = timeItem && timeItem->checkState(0) == Qt::Checked;
  // An item unticked by the rule comes back here through the queued signal. It still does not fit
  // and is already unchecked, so neither branch runs and the exchange ends.
  if (sum + this->CoordinateCount(i) <= MaxSpaceCoordinates && !inTime)
  {
    this->OfferChoiceChange();
    // A dim that has just left the space becomes free and gets controls, while one that joined it
    // loses them.
    this->UpdateFixedDimensionControls();
    Q_EMIT this->SpaceTimeDimsChanded();
  }
  else if (!IsUnchecked(item))
  {
    this->ExplainUntick(
      item, inTime ? tr("it is the visualization time.") : this->SpaceLimitText());
    item->setCheckState(0, Qt::Unchecked);
  }
}

QString pqSpaceTimeSelector::SpaceLimitText() const
{
  return tr("the visualization space holds at most %1 coordinates.").arg(MaxSpaceCoordinates);
}

void pqSpaceTimeSelector::ExplainUntick(QTreeWidgetItem* item, const QString& reason)
{
  // All rules share one label, so when a single pass unticks several items the text of the last
  // one remains.
  this->RuleMessage->setText(tr("\"%1\" was unticked: %2").arg(item->text(0), reason));
  this->RuleMessage->show();
}

void pqSpaceTimeSelector::SetTimeItemsEnabled(bool enabled, QTreeWidgetItem* except)
{
  // The tree's adaptor reports flag changes as changed values; enabling items is no edit the
  // panel should offer to apply.
  const QSignalBlocker quiet(this);
  QTreeWidget* timeTree = this->Ui->VisualizationTimeStatus;
  for (int m = 0; m < timeTree->topLevelItemCount(); ++m)
  {
    QTreeWidgetItem* other = timeTree->topLevelItem(m);
    if (other == except)
    {
      continue;
    }
    // Ticked items are left enabled, so the user can still untick them.
    if (!enabled && IsUnchecked(other) && !other->isDisabled())
    {
      other->setDisabled(true);
    }
    else if (enabled && other->isDisabled())
    {
      other->setFlags(EnabledItemFlags);
    }
  }
}

void pqSpaceTimeSelector::TimeDimsChanged(QTreeWidgetItem* item, int)
{
  QTreeWidget* timeTree = this->Ui->VisualizationTimeStatus;
  const int i = timeTree->indexOfTopLevelItem(item);
  // Disabled items are ignored, so a mere change of flags is not taken for a choice. As in
  // SpaceDimsChanged, the index is tested before the item is touched.
  if (i < 0 || item->isDisabled())
  {
    return;
  }
  QTreeWidgetItem* spaceItem = this->Ui->VisualizationSpaceStatus->topLevelItem(i);
  // The index is checked first because CoordinateCount does not check it. An item beyond the
  // described dims counts as unfit for time and is unticked below.
  const bool oneCoordinate = i < this->KORVADimCount() && this->CoordinateCount(i) == 1;
  if (!oneCoordinate || (spaceItem && spaceItem->checkState(0) == Qt::Checked))
  {
    if (!IsUnchecked(item))
    {
      this->ExplainUntick(item,
        oneCoordinate ? tr("it is in the visualization space.")
                      : tr("the visualization time is a KORVA dim of one coordinate."));
      item->setCheckState(0, Qt::Unchecked);
    }
    // Also the way out for an item the rule has just unticked, so a refused tick neither changes
    // the other items nor is offered to the panel.
    return;
  }
  if (!IsUnchecked(item))
  {
    this->RuleMessage->hide();
  }
  // Ticking the item disables the unticked others; unticking it enables them again.
  this->SetTimeItemsEnabled(IsUnchecked(item), item);
  this->OfferChoiceChange();
  this->UpdateFixedDimensionControls();
  Q_EMIT this->SpaceTimeDimsChanded();
}

void pqSpaceTimeSelector::CleanVisualizationSpaceStatus()
{
  QCheckBox* doReconstruction = this->FindDoReconstructionCheckBox();
  QWidget* timeTab = this->Ui->tab_22;
  // The check box comes first because it shows a mode the user has clicked but not yet applied;
  // without it the proxy's own setting decides.
  const bool raw = doReconstruction ? !doReconstruction->isChecked()
                                    : !pqKORVASourceInfo::Reconstructs(this->proxy());
  if (raw)
  {
    // Raw meshes fix nothing: the values stay as they are, out of reach.
    this->FixedDimensionsBox->setEnabled(false);
    timeTab->setEnabled(false);
    return;
  }
  // Any set may have been ticked for raw meshes, so the limit is now enforced on the whole tree.
  // No item has index -1, so none is left out of the sum.
  this->UncheckSpaceItemsOverLimit(-1);
  this->FixedDimensionsBox->setEnabled(true);
  timeTab->setEnabled(true);
  this->UpdateFixedDimensionControls();
}

void pqSpaceTimeSelector::FollowProperties()
{
  if (!this->Usable)
  {
    return;
  }
  // The trees have followed the statuses through their links: the controls follow the trees.
  this->UpdateFixedDimensionControls();
  this->CleanVisualizationSpaceStatus();
}

// A dim is free when it serves neither as space nor as time, and only free dims get controls. If
// either tree lacks the item, the dim is not free.
bool pqSpaceTimeSelector::IsFree(int korvaDim) const
{
  QTreeWidgetItem* spaceItem = this->Ui->VisualizationSpaceStatus->topLevelItem(korvaDim);
  QTreeWidgetItem* timeItem = this->Ui->VisualizationTimeStatus->topLevelItem(korvaDim);
  return spaceItem && timeItem && IsUnchecked(spaceItem) && IsUnchecked(timeItem);
}

pqFixedDimensionControl* pqSpaceTimeSelector::FindControl(int korvaDim, int coord) const
{
  for (pqFixedDimensionControl* control : this->Controls)
  {
    if (control->KORVADimIndex == korvaDim && control->CoordIndex == coord)
    {
      return control;
    }
  }
  return nullptr;
}

void pqSpaceTimeSelector::RemoveControl(pqFixedDimensionControl* control, int flatIndex)
{
  // Must name the same property and flat index as the link made in AddControl, and must come
  // before the delete, since the link refers to the control.
  this->links().removePropertyLink(control, "val", SIGNAL(valChanged(double)), this->proxy(),
    this->proxy()->GetProperty("KORVADimsPosDataInfo"), flatIndex);
  this->FixedDimensionsLayout->removeItem(control);
  // The control has to be in the list: erasing the end iterator is undefined.
  this->Controls.erase(std::find(this->Controls.begin(), this->Controls.end(), control));
  delete control;
  if (this->Controls.empty())
  {
    this->FixedDimensionsBox->hide();
  }
}

// Needs a positions property that already holds element flatIndex, so UpdateFixedDimensionControls
// calls FillMissingPositions first.
void pqSpaceTimeSelector::AddControl(int korvaDim, int coord, int flatIndex)
{
  vtkSMDoubleVectorProperty* position = this->Positions();
  auto* control = new pqFixedDimensionControl(this);
  control->KORVADimIndex = korvaDim;
  control->CoordIndex = coord;
  const pqKORVACoordinate& coordinate = this->Coordinates[korvaDim][coord];
  const double bottom = coordinate.Min;
  const double top = coordinate.Max;
  control->setName(coordinate.Name);
  control->setUnit(coordinate.Unit);
  control->setBottom(bottom);
  control->setTop(top);
  control->setval((bottom + top) * 0.5);
  control->updateDisplay();
  // The property holds every coordinate (FillMissingPositions), the middle where it had none.
  control->setvalWithoutpush(position->GetElement(flatIndex));
  // Links the control to one element of the property, so moving it leaves the other coordinates'
  // values alone.
  this->addPropertyLink(control, "val", SIGNAL(valChanged(double)), position, flatIndex);
  this->Controls.push_back(control);
  this->FixedDimensionsLayout->addLayout(control);
  this->FixedDimensionsBox->show();
}

void pqSpaceTimeSelector::FillMissingPositions(vtkSMDoubleVectorProperty* position)
{
  for (int i = 0; i < this->KORVADimCount(); ++i)
  {
    for (const pqKORVACoordinate& coordinate : this->Coordinates[i])
    {
      // Values already held are kept. With 2 elements held and a third coordinate ranging from 0
      // to 10, element 2 becomes 5.
      if (coordinate.FlatIndex >= position->GetNumberOfElements())
      {
        position->SetElement(coordinate.FlatIndex, (coordinate.Min + coordinate.Max) * 0.5);
      }
    }
  }
}

// Brings the controls in line with the trees: coordinates of free dims get the control they lack,
// those of other dims lose theirs, and existing controls of free dims are kept.
void pqSpaceTimeSelector::UpdateFixedDimensionControls()
{
  this->proxy()->UpdatePropertyInformation();
  if (!this->Positions())
  {
    this->FixedDimensionsBox->hide(); // said once, at construction
    return;
  }
  this->FillMissingPositions(this->Positions());
  // The flat index advances for every coordinate, with or without a control. For dims of 2, 1 and
  // 1 coordinates the last one has index 3 even when the first dim is in the space and has no
  // controls.
  int k = 0;
  for (int i = 0; i < this->KORVADimCount(); ++i)
  {
    for (int j = 0; j < this->CoordinateCount(i); ++j, ++k)
    {
      pqFixedDimensionControl* control = this->FindControl(i, j);
      if (!this->IsFree(i))
      {
        if (control)
        {
          // The element in the property stays, so the dim gets its last value back when it becomes
          // free again.
          this->RemoveControl(control, k);
        }
      }
      else if (!control)
      {
        this->AddControl(i, j, k);
      }
    }
  }
  if (this->Controls.empty())
  {
    this->FixedDimensionsBox->hide();
  }
  pqFixedDimensionControl::alignLabels(this->Controls);
  if (k > 0)
  {
    this->TransferFixedDimensions(false);
  }
}

// Copies fixed values between controls and properties: from the controls to the positions when
// fromServer is false, and from the values in use to the controls when it is true. Coordinates
// without a control are skipped but still counted in k.
void pqSpaceTimeSelector::TransferFixedDimensions(bool fromServer)
{
  vtkSMProxy* smproxy = this->proxy();
  smproxy->UpdatePropertyInformation();
  vtkSMDoubleVectorProperty* position = this->Positions();
  vtkSMDoubleVectorProperty* used = this->UsedPositions();
  // A missing property was said once, at construction; without the values in use the
  // controls still set the fixed values.
  if (!position || (fromServer && !used))
  {
    return;
  }
  if (fromServer && used->GetNumberOfElements() == 0)
  {
    return; // no coordinate (an unreadable file, an input without KORVA dims): none in use
  }
  unsigned int k = 0;
  for (int i = 0; i < this->KORVADimCount(); ++i)
  {
    for (int j = 0; j < this->CoordinateCount(i); ++j, ++k)
    {
      pqFixedDimensionControl* control = this->FindControl(i, j);
      if (!control)
      {
        continue;
      }
      if (!fromServer)
      {
        position->SetElement(k, control->value());
      }
      else if (k < used->GetNumberOfElements())
      {
        control->setvalWithoutpush(used->GetElement(k));
      }
    }
  }
  if (fromServer || this->Constructing)
  {
    return;
  }
  // The quiet flag makes a proxy without ContinuousUpdate read as 0 without a warning; the values
  // then wait for the next apply.
  if (vtkSMPropertyHelper(smproxy, "ContinuousUpdate", true).GetAsInt() != 0)
  {
    smproxy->UpdateVTKObjects();
    this->KeepAppliedState();
    pqKORVALiveUpdate::Show();
  }
}

void pqSpaceTimeSelector::KeepAppliedState()
{
  pqProxy* source =
    pqApplicationCore::instance()->getServerManagerModel()->findItem<pqProxy*>(this->proxy());
  // The state is read now, before the link marks the panel. If other edits were already waiting,
  // it is left alone so that they can still be applied.
  if (!source || source->modifiedState() != pqProxy::UNMODIFIED)
  {
    return;
  }
  // The moved control's property link marks the panel modified once this slot has returned,
  // although the value is already on the server.
  QPointer<pqProxy> guarded(source);
  // A zero timeout runs once control is back in the event loop, after the link has done its
  // marking. With the source as context, the call is dropped if the source is destroyed first.
  QTimer::singleShot(0, source,
    [guarded]()
    {
      if (guarded)
      {
        guarded->setModifiedState(pqProxy::UNMODIFIED);
      }
    });
}

void pqSpaceTimeSelector::FixedKORVADimsChangedSlot()
{
  if (this->Usable)
  {
    this->TransferFixedDimensions(false);
  }
}

void pqSpaceTimeSelector::FixedKORVADimsChangedFromServerSlot()
{
  if (this->Usable)
  {
    this->TransferFixedDimensions(true);
  }
}

void pqSpaceTimeSelector::apply()
{
  // The links are accepted first, so the comparison below sees what they wrote and writes again
  // only if a status still differs.
  this->Superclass::apply();
  if (!this->Usable)
  {
    return;
  }
  for (const TreeAndProperty& status : StatusTrees(*this->Ui))
  {
    // The whole list is written in KORVA dim order.
    pqStatusList::WriteIfChanged(
      status.Tree, this->proxy()->GetProperty(status.Property), this->KORVADimCount());
  }
}

bool pqSpaceTimeSelector::StatusListDiffers(QTreeWidget* tree, const char* property) const
{
  return pqStatusList::Differs(tree, this->proxy()->GetProperty(property), this->KORVADimCount());
}

void pqSpaceTimeSelector::OfferChoiceChange()
{
  // Filling the trees reports item changes too; only a choice the properties do not hold yet
  // is something to apply.
  for (const TreeAndProperty& status : StatusTrees(*this->Ui))
  {
    if (this->StatusListDiffers(status.Tree, status.Property))
    {
      Q_EMIT this->changeAvailable();
      return;
    }
  }
}

// Moves the group into its own window on one call and back into the panel on the next, whether
// that comes from a click or from closing the window. The click has unticked the group, which
// would disable its contents, so it is ticked again first.
void pqSpaceTimeSelector::toggleDetach()
{
  // The group's check box only serves as the detach button.
  this->FixedDimensionsBox->setChecked(true);
  if (!this->DetachedWindow)
  {
    auto* window = new QWidgetDetach(this, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setObjectName("Fixed Dimentions");
    if (this->proxy()->GetProperty("FileName"))
    {
      window->setWindowTitle(vtkSMPropertyHelper(this->proxy(), "FileName").GetAsString(0));
    }
    this->DetachedWindow = window;
    this->Ui->verticalLayout->removeWidget(this->FixedDimensionsBox);
    auto* layout = new QVBoxLayout(window);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this->FixedDimensionsBox);
    window->show();
    connect(window, SIGNAL(close()), this, SLOT(toggleDetach()));
    return;
  }
  QWidgetDetach* window = this->DetachedWindow;
  // The group has to leave before the window is deleted, as a window deletes its children.
  window->layout()->removeWidget(this->FixedDimensionsBox);
  this->Ui->verticalLayout->addWidget(this->FixedDimensionsBox);
  // The last control may have been removed while the group was detached, so an empty group stays
  // hidden.
  this->FixedDimensionsBox->setVisible(!this->Controls.empty());
  this->DetachedWindow = nullptr;
  // Without this, a later close signal from the old window would call toggleDetach again and
  // detach the group anew.
  window->disconnect(this);
  window->deleteLater();
}
