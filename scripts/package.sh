#!/usr/bin/env bash
# Builds the Debian package of the game: scripts/package.sh [BUILD_DIR]
# (default build/, configured and built first when needed). Leaves
# plimbo3d_<version>_amd64.deb in BUILD_DIR and prints its path; lintian
# checks it when installed (PLIMBO_LINTIAN=0 skips that).
#
# The package is reproducible: every file in it carries the time of the last
# commit (SOURCE_DATE_EPOCH, unless one is set already) and belongs to root,
# so two builds of one commit give the same bytes. PLIMBO_JOBS sets the
# build's job count (default 8).
set -euo pipefail
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" "$dir"
else
  cmake --build "$dir" -j "${PLIMBO_JOBS:-8}" > /dev/null
fi
dir=$(cd "$dir" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2> /dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "package: no git history to date the package by; set SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
rm -f "$dir"/plimbo3d_*.deb
(cd "$dir" && cpack -G DEB > "$dir/cpack.log" 2>&1) || {
  cat "$dir/cpack.log"
  exit 1
}
deb=$(ls "$dir"/plimbo3d_*.deb)
if [ "${PLIMBO_LINTIAN:-1}" != 0 ] && command -v lintian > /dev/null; then
  # Errors fail the package; every other tag is shown.
  lintian --pedantic -I --fail-on error "$deb" >&2
fi
echo "$deb"
