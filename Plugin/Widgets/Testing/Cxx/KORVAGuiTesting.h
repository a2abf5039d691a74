// The application the GUI tests share: Qt offscreen, a ParaView application core on the
// built-in server, and the built plug-in loaded once.
#ifndef KORVAGuiTesting_h
#define KORVAGuiTesting_h

#include <vector>

class pqServer;
class vtkSMProxy;

namespace korvagui
{
/// The built-in server, after the application and the plug-in were set up on first use.
pqServer* Server();

/// Runs the queued slots, including the ones queued by those slots.
void Pump();

/// Sets a status property's pairs from the list names: on for the KORVA dims in on.
void SetStatus(vtkSMProxy* proxy, const char* property, const std::vector<int>& on);
}

#endif
