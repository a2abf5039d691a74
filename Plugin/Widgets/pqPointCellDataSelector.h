#ifndef pqPointCellDataSelector_h
#define pqPointCellDataSelector_h

#include "pqPropertyWidget.h"

#include <QScopedPointer>

class QTreeWidgetItem;

namespace Ui
{
class PointCellDataSelector;
}

/// Panel widget with the point and cell arrays of a KORVA reader in two tabs.
class pqPointCellDataSelector : public pqPropertyWidget
{
  Q_OBJECT
  typedef pqPropertyWidget Superclass;

public:
  pqPointCellDataSelector(vtkSMProxy* proxy, vtkSMProperty* property, QWidget* parent = nullptr);
  ~pqPointCellDataSelector() override;

  void apply() override;

protected Q_SLOTS:
  void PointDataChanged(QTreeWidgetItem* item, int column);
  void CellDataChanged(QTreeWidgetItem* item, int column);

private:
  Q_DISABLE_COPY(pqPointCellDataSelector)

  QScopedPointer<Ui::PointCellDataSelector> Ui;
};

#endif
