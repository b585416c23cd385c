#!/usr/bin/env bash
# Builds the browser version when it is not built yet and serves it on this
# machine (scripts/serve-web.py: the precompressed files with their
# Content-Encoding): open the printed address in a browser.
#   scripts/play-web.sh          serves on 127.0.0.1:8000
#   PORT=8080 scripts/play-web.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WEB_BUILD:-$root/build-web}
port=${PORT:-8000}
if [ ! -f "$build/site/index.html" ]; then
  "$root/scripts/build-web.sh"
fi
echo "Plimbo 3D:"
exec python3 "$root/scripts/serve-web.py" "$build/site" "$port"
