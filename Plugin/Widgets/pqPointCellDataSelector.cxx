/*
 * Offers point and cell array statuses as two tree lists, each tied to a string vector property of
 * the proxy. The constructor links each list through an adaptor and lets item edits raise
 * changeAvailable. On apply, the base class runs first, then each list is handed to pqStatusList
 * together with its property.
 */
#include "pqPointCellDataSelector.h"
#include "ui_pqPointCellDataSelector.h"

#include "pqSignalAdaptorSelectionTreeWidget.h"
#include "pqStatusList.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxy.h"
#include "vtkSMStringVectorProperty.h"

#include <QtGlobal>
#include <QLabel>


pqPointCellDataSelector::pqPointCellDataSelector(
  vtkSMProxy* smproxy, vtkSMProperty* smproperty, QWidget* parentObject)
  : Superclass(smproxy, parentObject)
  , Ui(new Ui::PointCellDataSelector())
{
  this->Ui->setupUi(this);
  if (this->objectName().isEmpty())
  {
    this->setObjectName("PointCellDataSelector");
  }
  this->setShowLabel(false);
  this->Ui->verticalLayout_2->setContentsMargins(0, 0, 0, 0);

  // Slot holds the string made by SLOT(), which lets one loop connect each list to its own
  // handler.
  struct ListAndProperty
  {
    QTreeWidget* List;
    vtkSMProperty* Property;
    const char* Slot;
  };
  const ListAndProperty lists[] = {
    { this->Ui->PointArrayStatus, smproperty, SLOT(PointDataChanged(QTreeWidgetItem*, int)) },
    { this->Ui->CellArrayStatus, smproxy->GetProperty("CellArrayStatus"),
      SLOT(CellDataChanged(QTreeWidgetItem*, int)) },
  };
  for (const ListAndProperty& list : lists)
  {
    // SafeDownCast returns null both for a missing property and for one of another type, so one
    // test covers both cases.
    if (!vtkSMStringVectorProperty::SafeDownCast(list.Property))
    {
      // Another proxy may lack cell arrays: that list stays empty and inert.
      qWarning("error %s ", qUtf8Printable(list.List->objectName()));
      list.List->setEnabled(false);
      continue;
    }
    auto* adaptor = new pqSignalAdaptorSelectionTreeWidget(list.List, list.Property);
    // Linked through the adaptor, which carries the statuses as the link's value.
    this->addPropertyLink(adaptor, "values", SIGNAL(valuesChanged()), list.Property);
    // Queued, so changeAvailable is raised only after the tree has finished handling the item
    // change.
    connect(
      list.List, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this, list.Slot, Qt::QueuedConnection);
  }
  // Runs after the loop, when the links for the usable lists are already in place.
  smproxy->UpdatePropertyInformation();
}

pqPointCellDataSelector::~pqPointCellDataSelector() = default;

void pqPointCellDataSelector::PointDataChanged(QTreeWidgetItem*, int)
{
  Q_EMIT this->changeAvailable();
}

void pqPointCellDataSelector::CellDataChanged(QTreeWidgetItem*, int)
{
  Q_EMIT this->changeAvailable();
}

void pqPointCellDataSelector::apply()
{
  this->Superclass::apply();
  // Each list is named after its property.
  for (QTreeWidget* list : { this->Ui->PointArrayStatus, this->Ui->CellArrayStatus })
  {
    // The temporary UTF-8 buffer lives until the end of this statement, long enough for the
    // lookup. A list the constructor disabled for lack of a property gets null here and is
    // skipped.
    vtkSMProperty* smproperty = this->proxy()->GetProperty(list->objectName().toUtf8().data());
    if (vtkSMStringVectorProperty::SafeDownCast(smproperty))
    {
      pqStatusList::WriteIfChanged(list, smproperty, list->topLevelItemCount());
    }
  }
}
