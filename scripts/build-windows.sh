#!/usr/bin/env bash
# Builds the Windows game on Linux into build-win/: installs what is missing
# (Debian's MinGW-w64, Wine and NSIS), writes the game data and the icon with
# a native build of the data generator (build-win/host/, which also holds
# the native simulator the Windows one is checked against), cross-builds
# plimbo3d.exe and plimbo-sim.exe (build-win/win/) and packs
#   build-win/plimbo3d-VERSION-win64.zip     the game to unzip and play
#   build-win/plimbo3d-VERSION-setup.exe     its installer
#   scripts/build-windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WIN_BUILD:-$root/build-win}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

"$root/scripts/install-deps.sh" --windows

configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "$@" > "$dir.configure.log" 2>&1 || {
      cat "$dir.configure.log"
      exit 1
    }
  fi
}

echo "=== the game data (native data generator)"
configure "$build/host" -DCMAKE_BUILD_TYPE=Release -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=OFF
cmake --build "$build/host" -j "$jobs" --target plimbo-datagen plimbo-sim
data=$build/data
mkdir -p "$data"
"$build/host/plimbo-datagen" "$data/" --windows-icon "$data/plimbo3d.ico"

echo "=== plimbo3d.exe and plimbo-sim.exe (MinGW-w64)"
configure "$build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=OFF -DPLIMBO_WINDOWS_DATA="$data"
cmake --build "$build/win" -j "$jobs"

echo "=== the zip and the installer"
(cd "$build/win" && cpack -G ZIP -B "$build/pack" > "$build/pack.log" 2>&1 &&
  cpack -G NSIS -B "$build/pack" >> "$build/pack.log" 2>&1) || {
  cat "$build/pack.log"
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/win/CMakeCache.txt")
cp "$build/pack/plimbo3d-$version-win64.zip" "$build/"
cp "$build/pack/plimbo3d-$version-setup.exe" "$build/"
for f in "$build/plimbo3d-$version-win64.zip" "$build/plimbo3d-$version-setup.exe"; do
  echo "$f ($(du -k "$f" | cut -f1) KB)"
done
