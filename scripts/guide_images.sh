#!/usr/bin/env bash
# Renders the pictures of doc/user-guide.md into doc/images from examples/heat.korva: the views
# with pvbatch under a virtual X server, one of them on a pvserver, and ParaView's window
# under Xvfb. Builds first; needs xvfb-run and ImageMagick's import (Debian packages).
# KORVA_ONLY=name,... renders only the pictures named: the functions of guide_images.py,
# pvserver, window and sync_dock.
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
"$top/scripts/build.sh" >&2
images="$top/doc/images"
mkdir -p "$images"

wanted() {
  [ -z "${KORVA_ONLY:-}" ] || [[ ",$KORVA_ONLY," == *",$1,"* ]]
}

xvfb-run -a -s "$xvfb_screen" pvbatch "$top/scripts/guide_images.py" "$plugin" "$sample" "$images" \
  ${KORVA_ONLY:+--only "$KORVA_ONLY"}

# The same kind of view, read and rendered by a pvserver.
if wanted pvserver; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("localhost", 0)); print(s.getsockname()[1])')"
  xvfb-run -a -s "$xvfb_screen" bash -c '
    pvserver --server-port="$1" & server=$!
    trap "kill $server 2>/dev/null || true" EXIT
    for _ in $(seq 50); do
      (exec 3<>"/dev/tcp/localhost/$1") 2>/dev/null && break
      sleep 0.2
    done
    pvpython "$2" "$3" "$4" "$5" --server "localhost:$1" --only pvserver' \
    _ "$port" "$top/scripts/guide_images.py" "$plugin" "$sample" "$images"
fi

# ParaView's GUI under Xvfb; a temporary HOME keeps the welcome dialog and earlier layouts away.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
paraview_home "$home"

# gui_picture SCRIPT IMAGE WIDTHxHEIGHT [EVENTS]: runs SCRIPT in a window of that size, plays
# EVENTS (ParaView's XML event playback) and screenshots the display once the file named by
# KORVA_READY appears (written by SCRIPT, or saved by EVENTS as their last step).
gui_picture() {
  local ready="$home/ready-$(basename "$2" .png).pvsm"
  HOME="$home" PV_PLUGIN_PATH="$plugin_dir" KORVA_SAMPLE="$sample" \
    KORVA_SHOW_SAMPLE="$top/scripts/show_sample.py" KORVA_READY="$ready" \
    xvfb-run -a -s "$xvfb_screen" bash -c '
    source "$5/scripts/lib/common.sh"
    paraview -geometry "$3+0+0" --script="$1" ${4:+--test-script="$4"} & client=$!
    trap "kill $client 2>/dev/null || true" EXIT
    screenshot_when_ready "$KORVA_READY" "$2" 120' _ "$1" "$2" "$3" "${4:-}" "$top"
}

# The window with the sample open, its panel and the view.
if wanted window; then
  gui_picture "$top/scripts/guide_window.py" "$images/window.png" 1580x980
fi

# Two readers of the sample at the two ends of k, brought to one value by the KORVA Sync dock:
# sync ticked, sliders made, k's slider moved; then the shared colour scale is fitted to the new
# data, and the slider stepped off and back so that every view is rendered with it. The
# screenshot is cut down to the window.
if wanted sync_dock; then
  dock=pqClientMainWindow/pqKORVASync/pqKORVASync
  cat >"$home/sync.xml" <<XML
<?xml version="1.0" ?>
<pqevents>
  <pqevent object="$dock/SyncState" command="set_boolean" arguments="true" />
  <pqevent object="$dock/addPushButton" command="activate" arguments="" />
  <pqevent object="$dock/Slider" command="set_int" arguments="8000" />
  <pqevent object="pqClientMainWindow" command="pause" arguments="1000" />
  <pqevent object="pqClientMainWindow/variableToolbar/actionResetRange" command="activate" arguments="" />
  <pqevent object="$dock/Slider" command="set_int" arguments="7999" />
  <pqevent object="$dock/Slider" command="set_int" arguments="8000" />
  <pqevent object="pqClientMainWindow" command="pause" arguments="1000" />
$(save_state_events "$home/ready-sync-dock.pvsm")
</pqevents>
XML
  gui_picture "$top/scripts/guide_sync.py" "$home/sync-dock.png" 1280x800 "$home/sync.xml"
  convert "$home/sync-dock.png" -crop 1280x800+0+0 +repage "$images/sync-dock.png"
fi
echo "pictures in $images"
