/*
 * Compares the checks of a tree with a property's flat list of name and status pairs, and rewrites
 * the list from the tree only when the two disagree.
 */
#include "pqStatusList.h"

#include "vtkSMProperty.h"
#include "vtkSMPropertyHelper.h"

#include <QTreeWidget>

#include <cstring>

namespace
{
const char* WantedStatus(QTreeWidgetItem* item)
{
  return item->checkState(0) == Qt::Unchecked ? "0" : "1";
}

bool StatusDiffers(vtkSMPropertyHelper& status, QTreeWidgetItem* item)
{
  const QByteArray name = item->text(0).toUtf8();
  // The e + 1 bound skips a trailing name that has no status.
  for (unsigned int e = 0; e + 1 < status.GetNumberOfElements(); e += 2)
  {
    const char* candidate = status.GetAsString(e);
    if (candidate && name == candidate)
    {
      return strcmp(status.GetAsString(e + 1), WantedStatus(item)) != 0;
    }
  }
  // A name missing from the list counts as differing, so it gets written.
  return true;
}
}

bool pqStatusList::Differs(QTreeWidget* tree, vtkSMProperty* property, int count)
{
  vtkSMPropertyHelper helper(property);
  for (int i = 0; i < count && i < tree->topLevelItemCount(); ++i)
  {
    if (StatusDiffers(helper, tree->topLevelItem(i)))
    {
      return true;
    }
  }
  return false;
}

void pqStatusList::WriteIfChanged(QTreeWidget* tree, vtkSMProperty* property, int count)
{
  if (!pqStatusList::Differs(tree, property, count))
  {
    return;
  }
  vtkSMPropertyHelper helper(property);
  helper.SetNumberOfElements(2 * static_cast<unsigned int>(count));
  // Unlike Differs, this loop does not stop at the tree's size, so count must not exceed it.
  for (int i = 0; i < count; ++i)
  {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    helper.Set(2 * i, item->text(0).toUtf8().data());
    helper.Set(2 * i + 1, WantedStatus(item));
  }
  property->Modified();
}
