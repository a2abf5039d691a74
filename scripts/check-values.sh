#!/usr/bin/env bash
# Checks the reader's values against numpy's own sum of the factors on new random files for
# SECONDS (default 300), in the built-in session or, with RANKS above 1, as pieces of an
# "mpiexec -n RANKS pvserver". Every failing case is kept, its files beside its description, in
# Testing/Data/value-regressions/, where the suite replays it (korva.python.values.regressions).
# Usage: scripts/check-values.sh [SECONDS [RANKS [OPTIONS...]]], OPTIONS going to ValueCheck.py
# (such as --without past-end,mode-gaps to leave categories of known faults out).
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
seconds="${1:-300}"
ranks="${2:-1}"
shift $(($# < 2 ? $# : 2))

[ -f "$plugin" ] || "$top/scripts/build.sh"
script="$top/Testing/Python/ValueCheck.py"
scratch="$build/value-check"
options=("$plugin" "$scratch" --until "$seconds" --save "$top/Testing/Data/value-regressions" "$@")
if [ "$ranks" -gt 1 ]; then
  pvpython --force-offscreen-rendering "$top/Testing/Python/with_pvserver.py" --ranks "$ranks" \
    "$(command -v pvserver)" "$(command -v pvpython)" "$script" "${options[@]}"
else
  pvpython --force-offscreen-rendering "$script" "${options[@]}"
fi
