#!/usr/bin/env bash
# Installs what is missing, configures and builds in build/ (reused when present), runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$top/scripts/setup-debian.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$jobs"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@"
