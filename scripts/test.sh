#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the plain
# build, then the address + undefined-behaviour sanitizer build.
#   scripts/test.sh            plain and sanitizer builds, then the fuzz targets
#                              over their seeds and a short burst each
#   scripts/test.sh --tsan     also the thread-sanitizer build
#   scripts/test.sh --quick    plain build only
#   scripts/test.sh --no-web   without the browser build and its tests
#   scripts/test.sh --no-windows  without the Windows build and its tests under Wine
#   scripts/test.sh --valgrind also every end-to-end simulation under valgrind
#                              memcheck (a few minutes on several cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
tsan=0
memcheck=0
web=1
windows=1
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --tsan) tsan=1 ;;
    --valgrind) memcheck=1 ;;
    --no-web) web=0 ;;
    --no-windows) windows=0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1
  shift
  echo "=== building $dir"
  "$root/scripts/build.sh" "$dir" "$@"
  echo "=== testing $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_suite "$root/build" -DPLIMBO_TESTS=ON -DPLIMBO_BENCH=ON -DPLIMBO_SANITIZE=OFF
if [ "$quick" -eq 0 ]; then
  run_suite "$root/build-asan" -DPLIMBO_TESTS=ON -DPLIMBO_SANITIZE=ON -DPLIMBO_BENCH=OFF
  echo "=== fuzz targets"
  "$root/scripts/fuzz-check.sh" 5
fi
if [ "$web" -eq 1 ] && [ "$quick" -eq 0 ]; then
  echo "=== the browser build: WebAssembly under node and in headless Chromium"
  "$root/scripts/test-web.sh"
fi
if [ "$windows" -eq 1 ] && [ "$quick" -eq 0 ]; then
  echo "=== the Windows build: under Wine"
  "$root/scripts/test-windows.sh"
fi
if [ "$tsan" -eq 1 ]; then
  run_suite "$root/build-tsan" -DPLIMBO_TESTS=ON -DPLIMBO_TSAN=ON -DPLIMBO_BENCH=OFF
fi
if [ "$memcheck" -eq 1 ]; then
  echo "=== end-to-end tests under valgrind memcheck"
  (cd "$root/build" && PLIMBO_SIM_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite" \
    ctest --output-on-failure -j "$jobs" -L e2e --timeout 7200)
fi
echo "=== all tests passed"
