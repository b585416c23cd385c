#!/usr/bin/env bash
# The browser build's tests: builds build-web/ (scripts/build-web.sh, which
# installs the Debian packages), installs puppeteer-core when missing, then
# runs the build tree's tests: the simulator natively and in WebAssembly
# giving the same report, and the site in headless Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WEB_BUILD:-$root/build-web}
"$root/scripts/build-web.sh"
if [ ! -d "$build/node_modules/puppeteer-core" ]; then
  echo "Installing puppeteer-core into $build/node_modules"
  # The system's Chromium is the browser: none is downloaded.
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --prefix "$build" puppeteer-core@24 \
    > "$build/npm-puppeteer.log" 2>&1 || {
    cat "$build/npm-puppeteer.log"
    exit 1
  }
fi
(cd "$build" && ctest --output-on-failure)
