#!/usr/bin/env bash
# Configures (once) and builds the sanitizer tree build-asan/ (or $KORVA_BUILD_DIR-asan): the
# C++ tests, the fuzz replay and the libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer, compiled by clang; ParaView's libraries are used as installed.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVA_BUILD_DIR:-$top/build}"
asan="$build-asan"
jobs="$(nproc 2>/dev/null || echo 2)"

"$top/scripts/setup-debian.sh"
if [ ! -f "$asan/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVA_SANITIZE=ON -DKORVA_FUZZ=ON
fi
cmake --build "$asan" --target korva_sanitizer_tests --parallel "$jobs"
