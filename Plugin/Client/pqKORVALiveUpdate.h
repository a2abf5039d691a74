#ifndef pqKORVALiveUpdate_h
#define pqKORVALiveUpdate_h

/// How a value pushed without Apply (a live drag, the synchronisation dock) is shown.
namespace pqKORVALiveUpdate
{
/// Brings the views up to date, then resets the colour maps' ranges as Apply would, by each
/// map's own "AutomaticRescaleRangeMode" (the general setting by default; "Never" keeps the
/// range), then renders: the live update stands for the Apply the user does not press.
void Show();
}

#endif
