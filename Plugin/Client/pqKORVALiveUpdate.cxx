/*
 * Brings data, colour ranges and picture up to date, in that order, for the views and servers in
 * the application's model; rendering last draws with the new ranges.
 */
#include "pqKORVALiveUpdate.h"

#include <pqApplicationCore.h>
#include <pqServer.h>
#include <pqServerManagerModel.h>
#include <pqView.h>
#include <vtkNew.h>
#include <vtkSMTransferFunctionManager.h>
#include <vtkSMViewProxy.h>

void pqKORVALiveUpdate::Show()
{
  pqApplicationCore* core = pqApplicationCore::instance();
  pqServerManagerModel* model = core->getServerManagerModel();
  // The ranges are taken from the data the views show: those come first.
  for (pqView* view : model->findItems<pqView*>())
  {
    view->getViewProxy()->Update();
  }
  vtkNew<vtkSMTransferFunctionManager> manager;
  for (pqServer* server : model->findItems<pqServer*>())
  {
    // Each server has its own proxy manager, so the reset runs once per server.
    manager->ResetAllTransferFunctionRangesUsingCurrentData(server->proxyManager(), false);
  }
  core->render();
}
