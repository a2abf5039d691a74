#!/usr/bin/env bash
# Installs what is missing, builds in build/ (reused when present), runs every test; then builds
# the C++ tests again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or
# $KORVA_BUILD_DIR-asan) and runs them there, where any sanitizer report fails its test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 "$@"

echo "Sanitizer build and tests ($build-asan)"
"$top/scripts/build-sanitized.sh"
ctest --test-dir "$build-asan" --output-on-failure --parallel "$jobs" --timeout 600 "$@"
