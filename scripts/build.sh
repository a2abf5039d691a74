#!/usr/bin/env bash
# Installs what is missing, then configures (once) and builds in build/ (or $KORVA_BUILD_DIR).
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
configure_and_build "$build"
