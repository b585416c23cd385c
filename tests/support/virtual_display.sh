#!/bin/sh
# Runs a command on a virtual X display of its own:
#   virtual_display.sh WORK_FOLDER COMMAND [ARG...]
# The X server picks a free display itself and names it once it is ready
# (-displayfd), so tests that start their displays at the same time never
# meet on one, as they can when each looks for a free number first. The
# server's output goes to WORK_FOLDER/xvfb.log. PLIMBO_SCREEN sets the
# screen's size (default 640x800). Exits with the command's status, or 1
# when the display does not start.
set -u
work=$1
shift
: > "$work/display"
Xvfb -displayfd 3 -screen 0 "${PLIMBO_SCREEN:-640x800}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    if [ "$i" -gt 300 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "the virtual display did not start"
        cat "$work/xvfb.log"
        kill "$xvfb" 2>/dev/null
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$status"
