#!/bin/sh
# The desktop game's window on a virtual X display, run a few times:
#   window.sh GAME_FOLDER WORK_FOLDER
# WORK_FOLDER/game must hold the program folder to run (a copy of the game
# with a saved game in it). Leaves in WORK_FOLDER:
#   tint.png    the display three seconds after the resumed game started
#   title       the window's title
#   first       the first run's exit status (it ends with Ctrl+Q after F12)
#   closes      one line per later run: renderer, how it was closed, status
# Exits 77 when the tools it needs are missing, 1 when a step fails.
set -u
game=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail_prefix=window
. "$here/../support/window_game.sh"

if [ "${SMOKE_INNER:-}" != 1 ]; then
    need_tools "xvfb, xdotool, imagemagick, python3" Xvfb xdotool import python3
    cp -p "$game/plimbo3d" "$work/game/" || exit 1
    exec env SMOKE_INNER=1 sh "$here/../support/virtual_display.sh" "$work" sh "$here/window.sh" "$game" "$work"
fi

# Leak checking stays off for the real-window process (see smoke.sh).
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export SDL_AUDIODRIVER=dummy
cd "$work/game" || exit 1

start() { start_game "Plimbo 3D" "$work/game.out" ./plimbo3d; }

# Waits for the game to end by itself; prints its exit status.
finish() {
    wait_for_end 300 || { kill "$pid"; status=did-not-end; }
    echo "$status"
}

# The resumed game: still in power mode three seconds on, then F12, Ctrl+Q.
start
xdotool getwindowname "$wid" > "$work/title"
sleep 3
import -window "$wid" "$work/tint.png" || fail "no screenshot of the display"
xdotool key F12
i=0
while [ -z "$(ls screenshots 2>/dev/null)" ]; do
    i=$((i + 1))
    [ "$i" -le 200 ] || fail "F12 wrote no screenshot"
    sleep 0.1
done
xdotool key ctrl+q
finish > "$work/first"
cp gvtlog.txt "$work/first.log" 2>/dev/null || : > "$work/first.log"

# Closing in play with Ctrl+Q and with the close button, on SDL's software
# renderer and on the default one.
: > "$work/closes"
for renderer in software default; do
    for how in ctrl+q button; do
        if [ "$renderer" = software ]; then export SDL_RENDER_DRIVER=software; else unset SDL_RENDER_DRIVER; fi
        rm -f GVT_SavedGame.dat
        start
        sleep 1
        xdotool key Return
        sleep 1
        if [ "$how" = button ]; then
            python3 "$here/close_window.py" "$wid" || fail "could not ask the window to close"
        else
            xdotool key ctrl+q
        fi
        finish > "$work/status"
        echo "$renderer $how $(cat "$work/status")" >> "$work/closes"
    done
done
exit 0
