#!/usr/bin/env bash
# Builds the Debian package of the game: scripts/package.sh [BUILD_DIR]
# (default build/, configured and built first when needed). Leaves
# plimbo3d_<version>_amd64.deb in BUILD_DIR and prints its path; lintian
# checks it when installed (PLIMBO_LINTIAN=0 skips that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" "$dir"
else
  cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" > /dev/null
fi
dir=$(cd "$dir" && pwd)
rm -f "$dir"/plimbo3d_*.deb
(cd "$dir" && cpack -G DEB > "$dir/cpack.log" 2>&1) || {
  cat "$dir/cpack.log"
  exit 1
}
deb=$(ls "$dir"/plimbo3d_*.deb)
if [ "${PLIMBO_LINTIAN:-1}" != 0 ] && command -v lintian > /dev/null; then
  # Errors fail the package; warnings are shown.
  lintian --fail-on error "$deb" >&2
fi
echo "$deb"
