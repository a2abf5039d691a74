#!/usr/bin/env bash
# Renders the pictures of doc/user-guide.md into doc/images from examples/heat.korva: the views
# with pvbatch under a virtual X server, one of them on a pvserver, and ParaView's window
# under Xvfb. Builds first; needs xvfb-run and ImageMagick's import (Debian packages).
# KORVA_ONLY=name,... renders only the pictures named: the functions of guide_images.py,
# pvserver, window and sync_dock.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh" >&2
plugin="$build/lib/KORVATools/KORVATools.so"
sample="$top/examples/heat.korva"
images="$top/doc/images"
screen="-screen 0 1600x1000x24"
mkdir -p "$images"

wanted() {
  [ -z "${KORVA_ONLY:-}" ] || [[ ",$KORVA_ONLY," == *",$1,"* ]]
}

xvfb-run -a -s "$screen" pvbatch "$top/scripts/guide_images.py" "$plugin" "$sample" "$images" \
  ${KORVA_ONLY:+--only "$KORVA_ONLY"}

# The same kind of view, read and rendered by a pvserver.
if wanted pvserver; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("localhost", 0)); print(s.getsockname()[1])')"
  xvfb-run -a -s "$screen" bash -c '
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
mkdir -p "$home/.config/ParaView"
printf '[General]\nGeneralSettings.ShowWelcomeDialog=0\n' > "$home/.config/ParaView/ParaView5.11.0.ini"

# gui_picture SCRIPT IMAGE WIDTHxHEIGHT [EVENTS]: runs SCRIPT in a window of that size, plays
# EVENTS (ParaView's XML event playback) and screenshots the display once the file named by
# KORVA_READY appears (written by SCRIPT, or saved by EVENTS as their last step).
gui_picture() {
  local ready="$home/ready-$(basename "$2" .png).pvsm"
  HOME="$home" PV_PLUGIN_PATH="$build/lib/KORVATools" KORVA_SAMPLE="$sample" \
    KORVA_SHOW_SAMPLE="$top/scripts/show_sample.py" KORVA_READY="$ready" \
    xvfb-run -a -s "$screen" bash -c '
    paraview -geometry "$3+0+0" --script="$1" ${4:+--test-script="$4"} & client=$!
    trap "kill $client 2>/dev/null || true" EXIT
    for _ in $(seq 120); do
      [ -e "$KORVA_READY" ] && break
      sleep 0.5
    done
    [ -e "$KORVA_READY" ] || { echo "ParaView did not get ready for $2" >&2; exit 1; }
    sleep 3
    import -window root "$2"' _ "$1" "$2" "$3" "${4:-}"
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
  <pqevent object="pqClientMainWindow/menubar" command="activate" arguments="menu_File" />
  <pqevent object="pqClientMainWindow/menubar/menu_File" command="activate" arguments="actionFileSaveServerState" />
  <pqevent object="pqClientMainWindow/FileSaveServerStateDialog" command="filesSelected" arguments="$home/ready-sync-dock.pvsm" />
</pqevents>
XML
  gui_picture "$top/scripts/guide_sync.py" "$home/sync-dock.png" 1280x800 "$home/sync.xml"
  convert "$home/sync-dock.png" -crop 1280x800+0+0 +repage "$images/sync-dock.png"
fi
echo "pictures in $images"
