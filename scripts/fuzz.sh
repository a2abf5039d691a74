#!/usr/bin/env bash
# Fuzzes the reader's file path with libFuzzer: builds the fuzz target in the sanitizer tree
# (build-asan/, or $KORVA_BUILD_DIR-asan), then runs it on the seed corpus, the test fixtures
# and the saved findings. Usage: scripts/fuzz.sh [SECONDS [WORKERS]] (defaults: 600, 4).
# New corpus entries go to $KORVA_FUZZ_DIR/corpus (default build-asan/fuzz), findings to
# $KORVA_FUZZ_DIR/findings; an input that killed a worker before libFuzzer could save it is
# left as korva-fuzz-PID/input.korva under $KORVA_FUZZ_DIR/tmp.
set -euo pipefail
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
seconds="${1:-600}"
workers="${2:-4}"

"$top/scripts/build-sanitized.sh"
work="${KORVA_FUZZ_DIR:-$asan/fuzz}"
mkdir -p "$work/corpus" "$work/findings" "$work/tmp"

# Seeds: the small inline-XML corpus, the shipped sample and the fixtures, the saved findings.
seeds=("$top/Testing/Fuzz/corpus" "$top/Testing/Data/fuzz-regressions")
if [ -d "$build/Testing/Data" ]; then
  seeds+=("$build/Testing/Data")
fi
cp -n "$sample" "$work/corpus/" 2>/dev/null || true

cd "$work"
TMPDIR="$work/tmp" "$asan/bin/korva_fuzz_document" \
  -fork="$workers" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -dict="$top/Testing/Fuzz/korva.dict" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=3 -artifact_prefix="$work/findings/" -max_total_time="$seconds" \
  "$work/corpus" "${seeds[@]}"
