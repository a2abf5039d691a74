# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables are for the scripts that source this file
# Sourced by the scripts in scripts/: where the source and build trees are, how to build one, and
# the pieces every run of ParaView under a virtual X server needs.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
asan="$build-asan"
jobs="$(nproc 2>/dev/null || echo 2)"
plugin_dir="$build/lib/KORVATools"
plugin="$plugin_dir/KORVATools.so"
sample="$top/examples/heat.korva"
xvfb_screen="-screen 0 1600x1000x24"

# configure_and_build TREE [CMAKE OPTIONS...] [-- BUILD OPTIONS...]: installs what is missing,
# configures TREE once with the CMake options, then builds it.
configure_and_build() {
  local tree="$1" options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  "$top/scripts/setup-debian.sh"
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
  fi
  cmake --build "$tree" --parallel "$jobs" "$@"
}

# paraview_home DIR: makes DIR a fresh ParaView profile for HOME, without the welcome dialog
# or a window layout from an earlier session.
paraview_home() {
  mkdir -p "$1/.config/ParaView"
  printf '[General]\nGeneralSettings.ShowWelcomeDialog=0\n' \
    >"$1/.config/ParaView/ParaView5.11.0.ini"
}

# save_state_events FILE: the event-playback steps that save the server state to FILE; its
# appearance tells a script waiting for it that the steps before have run.
save_state_events() {
  cat <<EVENTS
  <pqevent object="pqClientMainWindow/menubar" command="activate" arguments="menu_File" />
  <pqevent object="pqClientMainWindow/menubar/menu_File" command="activate" arguments="actionFileSaveServerState" />
  <pqevent object="pqClientMainWindow/FileSaveServerStateDialog" command="filesSelected" arguments="$1" />
EVENTS
}

# screenshot_when_ready READY IMAGE STEPS: waits up to STEPS half-seconds for the file READY,
# gives the window three seconds to settle (a dialog closing, the last render), then takes a
# screenshot of the display into IMAGE. Run in the shell under xvfb-run, which sources this file
# again (xvfb-run's sh does not pass on exported functions).
screenshot_when_ready() {
  local step
  for ((step = 0; step < $3; step++)); do
    [ -e "$1" ] && break
    sleep 0.5
  done
  [ -e "$1" ] || { echo "ParaView did not get ready: no $1" >&2; return 1; }
  sleep 3
  import -window root "$2"
}
