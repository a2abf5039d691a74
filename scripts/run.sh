#!/usr/bin/env bash
# Builds the plug-in, then opens the shipped sample in ParaView with the plug-in loaded and
# reconstructed. Without a display (or with --headless) the same view is rendered by pvbatch
# under a virtual X server, and the path of the PNG is printed.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh" >&2

plugin="$build/lib/KORVATools/KORVATools.so"
sample="$top/examples/heat.korva"
headless=0
if [ "${1:-}" = "--headless" ] || [ -z "${DISPLAY:-}" ]; then
  headless=1
fi

if [ "$headless" = 1 ]; then
  image="$build/korva-sample.png"
  xvfb-run -a -s "-screen 0 1600x1000x24" \
    pvbatch "$top/scripts/show_sample.py" "$plugin" "$sample" "$image" >&2
  echo "$image"
else
  PV_PLUGIN_PATH="$build/lib/KORVATools" KORVA_SAMPLE="$sample" \
    paraview --script="$top/scripts/show_sample.py"
fi
