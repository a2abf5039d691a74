#!/usr/bin/env bash
# Regenerates doc/images/main-job.png (or the PNG given): the main job's window (scripts/run.sh)
# on a virtual X server, after the fixed-value slider of the reader's panel has been moved and
# applied through ParaView's own event playback.
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
image="$(realpath -m "${1:-$top/doc/images/main-job.png}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

paraview_home "$work/home"

# Move the slider to three quarters, apply, then save a state file: its appearance tells this
# script that the applied view is on screen. ParaView exits at the end of the playback.
panel=pqClientMainWindow/propertiesDock/propertiesPanel
fixed=$panel/scrollArea/qt_scrollarea_viewport/scrollAreaWidgetContents/PropertiesFrame/ProxyPanel/VisualizationSpaceStatus/FixedDimensionsBox
cat >"$work/events.xml" <<EOF
<?xml version="1.0" ?>
<pqevents>
  <pqevent object="$fixed/Slider" command="set_int" arguments="7500" />
  <pqevent object="$panel/Accept" command="activate" arguments="" />
$(save_state_events "$work/applied.pvsm")
  <pqevent object="pqClientMainWindow" command="pause" arguments="8000" />
</pqevents>
EOF

"$top/scripts/build.sh" >&2
export HOME="$work/home"
xvfb-run -a -s "$xvfb_screen" bash -c '
  source "$1/scripts/lib/common.sh"
  "$1/scripts/run.sh" --test-script="$2/events.xml" --exit &
  job=$!
  screenshot_when_ready "$2/applied.pvsm" "$3" 240 || { kill "$job"; exit 1; }
  wait "$job"
' _ "$top" "$work" "$image"
echo "$image"
