#!/usr/bin/env bash
# Builds the Windows game (scripts/build-windows.sh) and tests it under Wine,
# in a Wine prefix of its own (build-win/wine-prefix) on virtual X displays:
#   sim        the Windows simulator's report, sound and frame equal the native one's
#   window     the real window: the menu frame, a game, saving, resuming, F12, closing
#   installer  the silent install, the installed game's files, the uninstall
#   scripts/test-windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLIMBO_WIN_BUILD:-$root/build-win}
tests=$root/tests/windows

"$root/scripts/build-windows.sh"

work=$build/test-work
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$build/wine-prefix
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
passed=0
failed=0
# run NAME SCRIPT [display]: one test script, on a virtual display of its own
# when asked.
run() {
  local name=$1 script=$tests/$2 display=${3:-}
  mkdir -p "$work/$name"
  echo "--- windows $name"
  local command=(sh "$script" "$build" "$work/$name")
  [ -n "$display" ] && command=(sh "$root/tests/support/virtual_display.sh" "$work/$name" "${command[@]}")
  if timeout 900 "${command[@]}"; then
    passed=$((passed + 1))
    echo "--- windows $name: passed"
  else
    failed=$((failed + 1))
    echo "--- windows $name: FAILED"
  fi
  # The prefix's Wine processes end with each test (the next one has a
  # display of its own).
  "$wineserver" -k 2> /dev/null || true
  "$wineserver" -w 2> /dev/null || true
}

run sim sim_report.sh
run window window.sh display
run installer installer.sh display
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
