/*
 * Extends the tree's key handling so that a check made from the keyboard on the current item
 * spreads to the other selected top-level items and is reported through itemClicked, like a mouse
 * click.
 */
#include "ProductTreeWidget.h"

#include <QKeyEvent>

ProductTreeWidget::ProductTreeWidget(QWidget* parentObject)
  : Superclass(parentObject)
{
  this->setHeaderHidden(true);
  this->setSortingEnabled(false);
}

ProductTreeWidget::~ProductTreeWidget() = default;

void ProductTreeWidget::keyPressEvent(QKeyEvent* event)
{
  // The base class toggles the current item first, so the state read below is already the new one.
  this->Superclass::keyPressEvent(event);
  QTreeWidgetItem* current = this->currentItem();
  if (!current)
  {
    return;
  }
  if (event->key() == Qt::Key_Space)
  {
    // A partially checked current item counts as checked.
    const Qt::CheckState state =
      current->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    Q_EMIT this->itemClicked(current, 0);
    for (int i = 0; i < this->topLevelItemCount(); ++i)
    {
      QTreeWidgetItem* item = this->topLevelItem(i);
      if (item != current && item->isSelected() && item->checkState(0) != state)
      {
        item->setCheckState(0, state);
        Q_EMIT this->itemClicked(item, 0);
      }
    }
  }
  else if (event->key() == Qt::Key_Select)
  {
    Q_EMIT this->itemClicked(current, 0);
  }
}
