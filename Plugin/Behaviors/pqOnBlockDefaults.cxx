/*
 * Moves the plane origin and the "VOI" of on-block filters to the blocks they are given. Watch
 * records the values a filter starts with, under its "BlockIndices" property, and connects that
 * property's two change events to BlocksChosen. BlocksChosen finds the filter again by the
 * property that fired, unites the bounds and extents of the chosen blocks, and writes a result
 * only where the current value still equals the recorded one. What it writes becomes the new
 * record, so the comparison works again at the next choice. Forget drops the entry when the source
 * leaves.
 */
#include "pqOnBlockDefaults.h"

#include "pqKORVASourceInfo.h"

#include <pqApplicationCore.h>
#include <pqCoreUtilities.h>
#include <pqPipelineSource.h>
#include <pqServerManagerModel.h>
#include <vtkCommand.h>
#include <vtkMath.h>
#include <vtkPVDataInformation.h>
#include <vtkSMProperty.h>
#include <vtkSMPropertyHelper.h>
#include <vtkSMSourceProxy.h>
#include <vtkSMUncheckedPropertyHelper.h>

#include <algorithm>

namespace
{
const char* const PlaneProperties[] = { "CutFunction", "ClipFunction" };

/// The plane proxy of a Slice or Clip On Block, or null.
vtkSMProxy* PlaneOf(vtkSMProxy* filter)
{
  // The first of these properties that the filter has decides: if its proxy has no "Origin", the
  // result is null and the other name is not tried.
  for (const char* name : PlaneProperties)
  {
    if (filter->GetProperty(name))
    {
      vtkSMProxy* plane = vtkSMPropertyHelper(filter, name).GetAsProxy();
      return plane && plane->GetProperty("Origin") ? plane : nullptr;
    }
  }
  return nullptr;
}

// A null proxy or an absent property gives an empty vector. Two empty vectors compare equal, so a
// caller must check that the plane or property exists before it takes equality as leave to write.
QVector<double> Values(vtkSMProxy* proxy, const char* name)
{
  QVector<double> values;
  if (proxy && proxy->GetProperty(name))
  {
    vtkSMPropertyHelper helper(proxy, name);
    for (unsigned int i = 0; i < helper.GetNumberOfElements(); ++i)
    {
      values.push_back(helper.GetAsDouble(i));
    }
  }
  return values;
}

/// Bounds and extent of the union of the input's blocks of these flat indices; false when none
/// of them has data.
bool BlocksBounds(
  vtkSMProxy* filter, const std::vector<int>& blocks, double bounds[6], int extent[6])
{
  vtkSMPropertyHelper input(filter, "Input");
  auto* source = vtkSMSourceProxy::SafeDownCast(input.GetAsProxy());
  if (!source)
  {
    return false;
  }
  vtkMath::UninitializeBounds(bounds);
  // Until a block with points is met, extent holds nothing usable, so found makes that block's
  // values be copied rather than compared. Blocks spanning 0 to 1 and 10 to 12 along x give 0 to
  // 12.
  bool found = false;
  for (int block : blocks)
  {
    vtkPVDataInformation* info =
      source->GetSubsetDataInformation(input.GetOutputPort(), static_cast<unsigned int>(block));
    if (!info || info->GetNumberOfPoints() == 0)
    {
      continue;
    }
    const double* own = info->GetBounds();
    const int* ownExtent = info->GetExtent();
    for (int a = 0; a < 3; ++a)
    {
      bounds[2 * a] = found ? std::min(bounds[2 * a], own[2 * a]) : own[2 * a];
      bounds[2 * a + 1] = found ? std::max(bounds[2 * a + 1], own[2 * a + 1]) : own[2 * a + 1];
      extent[2 * a] = found ? std::min(extent[2 * a], ownExtent[2 * a]) : ownExtent[2 * a];
      extent[2 * a + 1] =
        found ? std::max(extent[2 * a + 1], ownExtent[2 * a + 1]) : ownExtent[2 * a + 1];
    }
    found = true;
  }
  return found;
}
}

pqOnBlockDefaults::pqOnBlockDefaults(QObject* parent)
  : Superclass(parent)
{
  pqServerManagerModel* model = pqApplicationCore::instance()->getServerManagerModel();
  QObject::connect(
    model, SIGNAL(sourceAdded(pqPipelineSource*)), this, SLOT(Watch(pqPipelineSource*)));
  QObject::connect(
    model, SIGNAL(sourceRemoved(pqPipelineSource*)), this, SLOT(Forget(pqPipelineSource*)));
}

pqOnBlockDefaults::~pqOnBlockDefaults() = default;

void pqOnBlockDefaults::Watch(pqPipelineSource* source)
{
  vtkSMProxy* proxy = source ? source->getProxy() : nullptr;
  vtkSMProperty* blocks = proxy ? proxy->GetProperty("BlockIndices") : nullptr;
  if (!blocks || !pqKORVASourceInfo::HasClass(source, "vtkApplyOnBlocksFilter"))
  {
    return;
  }
  // The entry must exist before the events are connected, since BlocksChosen ignores a property it
  // cannot find here.
  Defaults& defaults = this->Watched[blocks];
  defaults.Source = source;
  defaults.Origin = Values(PlaneOf(proxy), "Origin");
  defaults.Extent = Values(proxy, "VOI");
  // The panel's tree changes the unchecked value; Python and state files the value itself.
  pqCoreUtilities::connect(
    blocks, vtkCommand::UncheckedPropertyModifiedEvent, this, SLOT(BlocksChosen(vtkObject*)));
  pqCoreUtilities::connect(blocks, vtkCommand::ModifiedEvent, this, SLOT(BlocksChosen(vtkObject*)));
}

void pqOnBlockDefaults::Forget(pqPipelineSource* source)
{
  for (auto it = this->Watched.begin(); it != this->Watched.end();)
  {
    // Entries whose source has already been destroyed are dropped too, as their guarded pointer
    // has become null.
    it = (!it->Source || it->Source == source) ? this->Watched.erase(it) : std::next(it);
  }
}

void pqOnBlockDefaults::BlocksChosen(vtkObject* property)
{
  auto found = this->Watched.find(property);
  // A state file brings its own values.
  if (found == this->Watched.end() || !found->Source ||
    pqApplicationCore::instance()->isLoadingState())
  {
    return;
  }
  vtkSMProxy* filter = found->Source->getProxy();
  // The unchecked value holds the choice still pending in the panel, so the defaults follow the
  // tree before Apply.
  vtkSMUncheckedPropertyHelper chosen(filter, "BlockIndices");
  std::vector<int> blocks;
  for (unsigned int i = 0; i < chosen.GetNumberOfElements(); ++i)
  {
    blocks.push_back(chosen.GetAsInt(i));
  }
  double bounds[6];
  int extent[6];
  // With no block chosen, or none with points, the plane and the subset stay where they were.
  if (!BlocksBounds(filter, blocks, bounds, extent))
  {
    return;
  }
  vtkSMProxy* plane = PlaneOf(filter);
  // An origin that differs from the record was set elsewhere and is kept. The record then stays
  // unchanged too, so later choices leave that origin alone as well.
  if (plane && Values(plane, "Origin") == found->Origin)
  {
    // Bounds of 0 to 2, 4 to 8 and 0 to 0 give the centre (1, 6, 0).
    const double centre[3] = { (bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
      (bounds[4] + bounds[5]) / 2 };
    vtkSMPropertyHelper(plane, "Origin").Set(centre, 3);
    // Read back from the property, so that the next exact comparison of doubles is made against
    // what the property really holds.
    found->Origin = Values(plane, "Origin");
  }
  // An extent whose first lower index exceeds its upper one is inverted, as for blocks without a
  // structured extent, and is not written.
  if (filter->GetProperty("VOI") && Values(filter, "VOI") == found->Extent &&
    extent[0] <= extent[1])
  {
    vtkSMPropertyHelper(filter, "VOI").Set(extent, 6);
    found->Extent = Values(filter, "VOI");
  }
}
