#!/usr/bin/env bash
# Regenerates doc/images/main-job.png (or the PNG given): the main job's window (scripts/run.sh)
# on a virtual X server, after the fixed-value slider of the reader's panel has been moved and
# applied through ParaView's own event playback.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
image="$(realpath -m "${1:-$top/doc/images/main-job.png}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A fresh ParaView profile: no welcome dialog, no window layout from an earlier session.
mkdir -p "$work/home/.config/ParaView"
printf '[General]\nGeneralSettings.ShowWelcomeDialog=0\n' \
  >"$work/home/.config/ParaView/ParaView5.11.0.ini"

# Move the slider to three quarters, apply, then save a state file: its appearance tells this
# script that the applied view is on screen. ParaView exits at the end of the playback.
panel=pqClientMainWindow/propertiesDock/propertiesPanel
fixed=$panel/scrollArea/qt_scrollarea_viewport/scrollAreaWidgetContents/PropertiesFrame/ProxyPanel/VisualizationSpaceStatus/FixedDimensionsBox
cat >"$work/events.xml" <<EOF
<?xml version="1.0" ?>
<pqevents>
  <pqevent object="$fixed/Slider" command="set_int" arguments="7500" />
  <pqevent object="$panel/Accept" command="activate" arguments="" />
  <pqevent object="pqClientMainWindow/menubar" command="activate" arguments="menu_File" />
  <pqevent object="pqClientMainWindow/menubar/menu_File" command="activate" arguments="actionFileSaveServerState" />
  <pqevent object="pqClientMainWindow/FileSaveServerStateDialog" command="filesSelected" arguments="$work/applied.pvsm" />
  <pqevent object="pqClientMainWindow" command="pause" arguments="8000" />
</pqevents>
EOF

"$top/scripts/build.sh" >&2
export HOME="$work/home"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  "$1/scripts/run.sh" --test-script="$2/events.xml" --exit &
  job=$!
  for _ in $(seq 1 240); do
    [ -s "$2/applied.pvsm" ] && break
    sleep 0.5
  done
  [ -s "$2/applied.pvsm" ] || { echo "the events did not run" >&2; kill "$job"; exit 1; }
  sleep 3 # the dialog closes and the view renders
  import -window root "$3"
  wait "$job"
' _ "$top" "$work" "$image"
echo "$image"
