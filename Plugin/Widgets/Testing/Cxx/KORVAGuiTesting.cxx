/*
 * Creates one offscreen ParaView application for the tests, connects a session with the plug-in
 * whenever none is alive, and offers the helpers that set status properties and run queued events.
 */
#include "KORVAGuiTesting.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPVApplicationCore.h"
#include "pqServer.h"
#include "pqServerResource.h"
#include "vtkSMPluginManager.h"
#include "vtkSMPropertyHelper.h"
#include "vtkSMProxyManager.h"
#include "vtkSMSourceProxy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace korvagui
{
pqServer* Server()
{
  // QPointer turns null when the session's server object is deleted, which triggers the
  // reconnection below.
  static QPointer<pqServer> server;
  if (!pqApplicationCore::instance())
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "KORVAGuiTests";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv); // both live until the process ends
    new pqPVApplicationCore(argc, argv);
  }
  // A case may reset the session: the next one connects again.
  if (!server)
  {
    server =
      pqApplicationCore::instance()->getObjectBuilder()->createServer(pqServerResource("builtin:"));
    vtkSMProxyManager::GetProxyManager()->GetPluginManager()->LoadLocalPlugin(KORVA_PLUGIN_FILE);
  }
  return server;
}

void Pump()
{
  for (int i = 0; i < 20; ++i)
  {
    QCoreApplication::processEvents();
  }
}

void SetStatus(vtkSMProxy* proxy, const char* property, const std::vector<int>& on)
{
  vtkSMSourceProxy::SafeDownCast(proxy)->UpdatePipelineInformation();
  vtkSMPropertyHelper info(proxy, "VisualizationSpaceInfo");
  vtkSMPropertyHelper status(proxy, property);
  // Elements come in pairs, name then flag: six elements are three KORVA dims, and on = {1} writes
  // the flags 0, 1, 0.
  status.SetNumberOfElements(info.GetNumberOfElements());
  for (unsigned int i = 0; 2 * i < info.GetNumberOfElements(); ++i)
  {
    status.Set(2 * i, info.GetAsString(2 * i));
    const bool selected = std::find(on.begin(), on.end(), static_cast<int>(i)) != on.end();
    status.Set(2 * i + 1, selected ? "1" : "0");
  }
  proxy->UpdateVTKObjects();
}
}
