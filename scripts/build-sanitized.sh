#!/usr/bin/env bash
# Configures (once) and builds the sanitizer tree build-asan/ (or $KORVA_BUILD_DIR-asan): the
# C++ tests, the fuzz replay and the libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer, compiled by clang; ParaView's libraries are used as installed.
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
CC=clang CXX=clang++ configure_and_build "$asan" -DKORVA_SANITIZE=ON -DKORVA_FUZZ=ON \
  -- --target korva_sanitizer_tests
