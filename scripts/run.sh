#!/usr/bin/env bash
# Builds the plug-in, then opens the shipped sample in ParaView with the plug-in loaded and
# reconstructed, its window as large as the screen. Without a display (or with --headless) the
# same view is rendered by pvbatch under a virtual X server, and the path of the PNG is printed.
# Further arguments go to paraview (for example --test-script=EVENTS.xml).
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
"$top/scripts/build.sh" >&2

# ParaView's threaded SMP back end redraws a moved field in a half to two thirds of the time of
# Debian's default sequential one; a back end the caller chose is kept.
export VTK_SMP_BACKEND_IN_USE="${VTK_SMP_BACKEND_IN_USE:-STDThread}"

headless=0
if [ "${1:-}" = "--headless" ] || [ -z "${DISPLAY:-}" ]; then
  headless=1
fi

# The window fills the screen; without xdpyinfo it keeps ParaView's own size.
screen_geometry() {
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  local size
  size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2; exit }')"
  [ -n "$size" ] && echo "${size}+0+0"
}

if [ "$headless" = 1 ]; then
  image="$build/korva-sample.png"
  xvfb-run -a -s "$xvfb_screen" \
    pvbatch "$top/scripts/show_sample.py" "$plugin" "$sample" "$image" >&2
  echo "$image"
else
  geometry="$(screen_geometry)"
  PV_PLUGIN_PATH="$plugin_dir" KORVA_SAMPLE="$sample" \
    paraview ${geometry:+-geometry "$geometry"} --script="$top/scripts/show_sample.py" "$@"
fi
