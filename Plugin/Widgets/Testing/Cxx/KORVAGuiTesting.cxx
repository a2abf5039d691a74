#include "KORVAGuiTesting.h"

#include "pqApplicationCore.h"
#include "pqObjectBuilder.h"
#include "pqPVApplicationCore.h"
#include "pqServer.h"
#include "pqServerResource.h"
#include "vtkSMPluginManager.h"
#include "vtkSMProxyManager.h"

#include <QApplication>
#include <QCoreApplication>

namespace korvagui
{
pqServer* Server()
{
  static pqServer* server = nullptr;
  if (!server)
  {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "KORVAGuiTests";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv); // both live until the process ends
    new pqPVApplicationCore(argc, argv);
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
}
