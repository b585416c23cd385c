#!/bin/sh
# An installed game in a real window on a virtual X display, with a home and
# a player's folder of its own: the first start shows the menu, a game is
# started and left through the exit dialog's "Quit'n'Save"; the second start
# resumes that game, which is left the same way.
#   play_installed.sh GAME WORK_FOLDER
# GAME is the installed program. Leaves in WORK_FOLDER: home/ and xdg/ (the
# player's folder is xdg/plimbo3d/), menu.png, play.png and resumed.png
# (screenshots of the display), saved1.dat (the saved game after the first
# run), run1.out and run2.out (what the game printed), status1 and status2
# (its exit statuses).
# Exits 77 when the tools it needs are missing, 1 when a step fails.
set -u
game=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail_prefix=play
. "$here/../support/window_game.sh"

if [ "${PLAY_INNER:-}" != 1 ]; then
    need_tools "xvfb, xdotool, imagemagick" Xvfb xdotool import
    [ -x "$game" ] || { echo "no game at $game"; exit 1; }
    rm -rf "$work/home" "$work/xdg" "$work/cwd"
    mkdir -p "$work/home" "$work/xdg" "$work/cwd" || exit 1
    exec env PLAY_INNER=1 sh "$here/../support/virtual_display.sh" "$work" sh "$here/play_installed.sh" "$game" "$work"
fi

# Starts the game (run1, run2) with the home and player's folder of the work
# folder and waits for its window.
start() {
    : > "$work/$1.out"
    start_game "Plimbo 3D|QRNPPC" "$work/$1.out" \
        env HOME="$work/home" XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy "$game"
}

cd "$work/cwd" || exit 1
# In a sanitizer build, leak checking stays off for the real-window process,
# as in the smoke tests: LeakSanitizer's tracer stops the renderer's and the X
# libraries' threads and itself crashes now and then, and what D-Bus and X
# keep until exit would count as leaks. The headless runs check the game's
# own leaks.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

start run1
sleep 1.5
import -window root "$work/menu.png" || fail "no screenshot of the menu"
xdotool key Return
sleep 3
import -window root "$work/play.png" || fail "no screenshot of the game"
quit_and_save
echo "$status" > "$work/status1"
cp "$work/xdg/plimbo3d/GVT_SavedGame.dat" "$work/saved1.dat" 2>/dev/null

start run2
sleep 3
import -window root "$work/resumed.png" || fail "no screenshot of the resumed game"
quit_and_save
echo "$status" > "$work/status2"
exit 0
