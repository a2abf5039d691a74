#!/usr/bin/env bash
# Renders the pictures of doc/user-guide.md into doc/images from examples/heat.korva: the views
# with pvbatch under a virtual X server, one of them on a pvserver, and ParaView's window
# under Xvfb. Builds first; needs xvfb-run and ImageMagick's import (Debian packages).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh" >&2
plugin="$build/lib/KORVATools/KORVATools.so"
sample="$top/examples/heat.korva"
images="$top/doc/images"
screen="-screen 0 1600x1000x24"
mkdir -p "$images"

xvfb-run -a -s "$screen" pvbatch "$top/scripts/guide_images.py" "$plugin" "$sample" "$images" \
  ${KORVA_ONLY:+--only "$KORVA_ONLY"}

# The same kind of view, read and rendered by a pvserver.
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

# ParaView's window with the sample open, its panel and the view; a temporary HOME keeps the
# welcome dialog away.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/ParaView"
printf '[General]\nGeneralSettings.ShowWelcomeDialog=0\n' > "$home/.config/ParaView/ParaView5.11.0.ini"
HOME="$home" PV_PLUGIN_PATH="$build/lib/KORVATools" KORVA_SAMPLE="$sample" \
  KORVA_SHOW_SAMPLE="$top/scripts/show_sample.py" KORVA_READY="$home/ready" \
  xvfb-run -a -s "$screen" bash -c '
  paraview -geometry 1580x980+0+0 --script="$1" & client=$!
  trap "kill $client 2>/dev/null || true" EXIT
  for _ in $(seq 120); do
    [ -e "$KORVA_READY" ] && break
    sleep 0.5
  done
  sleep 3
  import -window root "$2"' _ "$top/scripts/guide_window.py" "$images/window.png"
echo "pictures in $images"
