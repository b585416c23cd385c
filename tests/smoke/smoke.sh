#!/bin/sh
# The desktop game in a real window on a virtual X display: it shows the
# menu, takes keys sent to its window, starts a game and leaves through the
# exit dialog's "Quit'n'Save".
#   smoke.sh GAME_FOLDER WORK_FOLDER
# Leaves in WORK_FOLDER/game the program folder after the run, menu.png and
# play.png (screenshots of the display) and status (the game's exit status).
# Exits 77 when the tools it needs are missing, 1 when a step fails.
set -u
game=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail_prefix=smoke
. "$here/../support/window_game.sh"

if [ "${SMOKE_INNER:-}" != 1 ]; then
    need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import
    [ -x "$game/plimbo3d" ] || { echo "no game at $game/plimbo3d"; exit 1; }
    rm -rf "$work/game"
    mkdir -p "$work/game" || exit 1
    cp -p "$game"/* "$work/game"/ 2>/dev/null
    rm -f "$work/game/gvt_playerdata.dat" "$work/game/GVT_SavedGame.dat" "$work/game/gvtlog.txt" \
        "$work/game/plimbo3d.lock"
    exec env SMOKE_INNER=1 sh "$here/../support/virtual_display.sh" "$work" sh "$here/smoke.sh" "$game" "$work"
fi

cd "$work/game" || exit 1
# In a sanitizer build, leak checking stays off for the real-window process:
# LeakSanitizer stops every thread to scan memory, and with the renderer's
# and the X libraries' threads its tracer itself crashes now and then. The
# same game code is leak-checked in every headless run.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
: > "$work/game.out"
start_game "Plimbo 3D" "$work/game.out" env SDL_AUDIODRIVER=dummy ./plimbo3d
sleep 1.5
import -window root "$work/menu.png" || fail "no screenshot of the menu"

# Start with the select key on the main form's first button.
xdotool key Return
sleep 3
import -window root "$work/play.png" || fail "no screenshot of the game"

quit_and_save
echo "$status" > "$work/status"
exit 0
