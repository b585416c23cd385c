#!/usr/bin/env bash
# Installs what is missing, builds the game with its data, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=OFF
exec "$root/build/game/plimbo3d"
