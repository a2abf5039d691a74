#ifndef pqSpaceTimeSelector_h
#define pqSpaceTimeSelector_h

#include "pqKORVASourceInfo.h"
#include "pqPropertyWidget.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <vector>

class pqFixedDimensionControl;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class vtkSMDoubleVectorProperty;

namespace Ui
{
class SpaceTimeSelector;
}

/// Top-level window holding the detached "Fixed Dimensions" group; closing it
/// re-attaches the group.
class QWidgetDetach : public QWidget
{
  Q_OBJECT
  typedef QWidget Superclass;

public:
  using QWidget::QWidget;

Q_SIGNALS:
  void close();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  Q_DISABLE_COPY(QWidgetDetach)
};

/// Panel widget choosing the visualization space, the visualization time and
/// the value of every fixed coordinate of a KORVA source.
class pqSpaceTimeSelector : public pqPropertyWidget
{
  Q_OBJECT
  typedef pqPropertyWidget Superclass;

public:
  pqSpaceTimeSelector(vtkSMProxy* proxy, vtkSMProperty* property, QWidget* parent = nullptr);
  ~pqSpaceTimeSelector() override;

  void apply() override;

Q_SIGNALS:
  void SpaceTimeDimsChanded();

public Q_SLOTS:
  /// Shows the fixed values the server used in the last update.
  virtual void FixedKORVADimsChangedFromServerSlot();

protected Q_SLOTS:
  void SpaceDimsChanged(QTreeWidgetItem* item, int column);
  void FixedKORVADimsChangedSlot();
  void TimeDimsChanged(QTreeWidgetItem* item, int column);
  void toggleDetach();
  void CleanVisualizationSpaceStatus();
  /// Follows the mode and the space and time choice set without this panel.
  void FollowProperties();
  /// Rereads the description when the trees were rebuilt for a changed domain.
  void FollowDomain();

private:
  Q_DISABLE_COPY(pqSpaceTimeSelector)

  bool ReadDescription();
  /// Reads the coordinates of every KORVA dim; true when they differ from those held.
  bool ReadCoordinates();
  /// KORVA dims both described and shown in the trees.
  int KORVADimCount() const;
  int CoordinateCount(int korvaDim) const;
  void SetTreeHeights();
  void ShowInert(const QString& message);
  void ShowMessage(const QString& message);
  vtkSMDoubleVectorProperty* Positions() const;
  vtkSMDoubleVectorProperty* UsedPositions() const;
  /// Says once, visibly, which of the fixed-value properties the proxy lacks.
  void ReportMissingFixedValues();
  void UpdateFixedDimensionControls();
  void TransferFixedDimensions(bool fromServer);
  QCheckBox* FindDoReconstructionCheckBox();
  void UncheckSpaceItemsOverLimit(int excluded);
  /// Shows, under the trees, why a rule unticked the item.
  void ExplainUntick(QTreeWidgetItem* item, const QString& reason);
  QString SpaceLimitText() const;
  void RemoveControl(pqFixedDimensionControl* control, int flatIndex);
  void AddControl(int korvaDim, int coord, int flatIndex);
  /// Gives every coordinate the property does not hold yet the middle of its range, so that a
  /// control made later for it (a KORVA dim taken out of the space) starts there, not at 0.
  void FillMissingPositions(vtkSMDoubleVectorProperty* position);
  pqFixedDimensionControl* FindControl(int korvaDim, int coord) const;
  bool IsFree(int korvaDim) const;
  /// Tells the panel about a space or time choice that differs from the properties.
  void OfferChoiceChange();
  /// True when a tree's checks differ from the statuses of its property.
  bool StatusListDiffers(QTreeWidget* tree, const char* property) const;
  /// After a live update, a panel that had nothing to apply keeps nothing to apply.
  void KeepAppliedState();
  void SetTimeItemsEnabled(bool enabled, QTreeWidgetItem* except);

  int Constructing = 0;
  /// As last changed: the trees, not its space and time flags, hold the current choice.
  pqKORVADescription Coordinates;
  std::vector<pqFixedDimensionControl*> Controls;
  QLabel* RuleMessage = nullptr;
  QGroupBox* FixedDimensionsBox = nullptr;
  QVBoxLayout* FixedDimensionsLayout = nullptr;
  QPointer<QWidgetDetach> DetachedWindow;
  QScopedPointer<Ui::SpaceTimeSelector> Ui;
  /// False when the proxy lacks a property the panel needs.
  bool Usable = true;
  bool DoReconstructionConnected = false;
};

#endif
