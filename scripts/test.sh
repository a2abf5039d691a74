#!/usr/bin/env bash
# Installs what is missing, builds in build/ (reused when present), runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$top/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@"
