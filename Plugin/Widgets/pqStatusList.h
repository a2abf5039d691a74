#ifndef pqStatusList_h
#define pqStatusList_h

class QTreeWidget;
class vtkSMProperty;

/// A check list shown for a status property: pairs of a name and "0" or "1", one per item.
namespace pqStatusList
{
/// True when the status of one of the first count items differs from its check. A pair is found
/// by the item's name: scripts write the pairs in their own order.
bool Differs(QTreeWidget* tree, vtkSMProperty* property, int count);
/// Writes the first count items' pairs in the tree's order, when they differ from the property's:
/// an unchanged list pushed again would make the source run again, and every filter below it
/// rebuild its input's domains.
void WriteIfChanged(QTreeWidget* tree, vtkSMProperty* property, int count);
}

#endif
