#!/usr/bin/env bash
# Builds the browser version into build-web/: installs what is missing
# (Debian's emscripten, node and chromium; the npm module acorn that
# emscripten's optimizer needs), writes the game data with a native build of
# the data generator (build-web/host/), and links the site: build-web/site/ holds index.html, index.js, index.wasm
# and index.data, the web app's manifest, icons and service worker (sw.js, for
# playing offline), the LICENSE when the source tree has one, and .gz and .br
# copies of the files for a server that sends them precompressed
# (scripts/serve-web.py): everything a web server needs to serve the game.
#   scripts/build-web.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WEB_BUILD:-$root/build-web}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6

"$root/scripts/install-deps.sh" --web

mkdir -p "$build"
# The build tree's own npm folder: what is installed stays listed in its
# package.json, so the browser test's packages and this one live side by side.
[ -f "$build/package.json" ] || echo '{"private": true}' > "$build/package.json"
if [ ! -d "$build/node_modules/acorn" ]; then
  echo "Installing acorn into $build/node_modules"
  npm install --no-audit --no-fund --prefix "$build" acorn@8 > "$build/npm-acorn.log" 2>&1 || {
    cat "$build/npm-acorn.log"
    exit 1
  }
fi
export NODE_PATH="$build/node_modules${NODE_PATH:+:$NODE_PATH}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 || {
    cat "$build.configure.log"
    exit 1
  }
fi
cmake --build "$build" -j "$jobs"
echo "The site: $build/site/ ($(du -sk "$build/site" | cut -f1) KB)"
