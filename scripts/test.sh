#!/usr/bin/env bash
# Installs what is missing, builds in build/ (reused when present), runs every test; then builds
# the C++ tests again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or
# $KORVA_BUILD_DIR-asan) and runs them there, where any sanitizer report fails its test.
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

"$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 "$@"

echo "Sanitizer build and tests ($asan)"
"$top/scripts/build-sanitized.sh"
ctest --test-dir "$asan" --output-on-failure --parallel "$jobs" --timeout 600 "$@"
