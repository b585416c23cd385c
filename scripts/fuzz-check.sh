#!/usr/bin/env bash
# The fuzz targets as a test: builds build-fuzz (clang-14, libFuzzer with the
# address and undefined-behaviour sanitizers), then runs every target over
# its seeds and kept findings plus a short burst of new inputs.
#   scripts/fuzz-check.sh        five seconds of fuzzing per target
#   scripts/fuzz-check.sh 30     thirty
# Exits non-zero on any finding (crash, leak, hang, sanitizer report).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
burst=${1:-5}
build=${FUZZ_BUILD:-$root/build-fuzz}
# A fresh, empty corpus: the seeds alone, so the run stays short.
corpus=$build/check-corpus
rm -rf "$corpus"
FUZZ_BUILD=$build FUZZ_CORPUS=$corpus FUZZ_LOGS=$build/check-logs "$root/scripts/fuzz.sh" "$burst"
rm -rf "$corpus"
echo "=== fuzz targets clean"
