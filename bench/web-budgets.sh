#!/usr/bin/env bash
# The browser build's three budgets: the site's size, page load to the first
# menu frame in headless Chromium, and a frame of the renderer's benchmark
# scene in WebAssembly under node against the native build.
#   bench/web-budgets.sh        (builds build-web/ first when needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WEB_BUILD:-$root/build-web}
[ -f "$build/site/index.html" ] && [ -d "$build/node_modules/puppeteer-core" ] || "$root/scripts/test-web.sh"
cmake --build "$build" -j 2 --target bench_engine3d_wasm > /dev/null
cmake --build "$build/host" -j 2 --target bench_engine3d > /dev/null

echo "== site"
(cd "$build/site" && ls -l index.html index.js index.wasm index.data | awk '{print "  " $5 "  " $9; s += $5} END {printf "  %d bytes in all (%.2f MB)\n", s, s / 1048576}')
echo "== page load to the first menu frame"
NODE_PATH="$build/node_modules" node "$root/bench/web-first-frame.js" "$build/site" 5
echo "== a frame of the renderer's scene (RenderCircle: 64 frames a turn)"
filter='--benchmark_filter=RenderCircle$'
native=$("$build/host/bench_engine3d" "$filter" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2> /dev/null |
  awk '$1 == "RenderCircle_median" {print $2}')
wasm=$(node --no-experimental-fetch "$build/bench_engine3d.js" "$filter" --benchmark_repetitions=5 2> /dev/null |
  awk '$1 == "RenderCircle_median" {print $2}')
awk -v n="$native" -v w="$wasm" 'BEGIN {printf "  native %.2f ms, WebAssembly %.2f ms a turn: %.3f ms against %.3f ms a frame, %.2fx\n", n, w, n / 64, w / 64, w / n}'
