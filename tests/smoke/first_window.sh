#!/bin/sh
# The desktop window's first size and place on a 1280 x 1600 virtual
# display, in three starts from fresh copies of the game folder: without a
# remembered window, with --scale 6, and with a remembered position far off
# the display. Each start leaves through Ctrl+Q in the menu.
#   first_window.sh GAME_FOLDER WORK_FOLDER
# Leaves WORK_FOLDER/NAME/ (the folder after the run: plimbo3d_window.ini,
# gvtlog.txt) and WORK_FOLDER/NAME.out (standard output and error) for NAME
# fresh, asked and lost. Exits 77 when the tools it needs are missing, 1 when
# a step fails.
set -u
game=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail_prefix=first_window
. "$here/../support/window_game.sh"

if [ "${FIRST_WINDOW_INNER:-}" != 1 ]; then
    need_tools "xvfb, xdotool" Xvfb xdotool
    [ -x "$game/plimbo3d" ] || { echo "no game at $game/plimbo3d"; exit 1; }
    exec env FIRST_WINDOW_INNER=1 PLIMBO_SCREEN=1280x1600 sh "$here/../support/virtual_display.sh" "$work" \
        sh "$here/first_window.sh" "$game" "$work"
fi

export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# run NAME ARG...: the game from a fresh copy in WORK_FOLDER/NAME, then Ctrl+Q.
run() {
    name=$1
    shift
    folder="$work/$name"
    # A window the build's game folder remembers is not copied: each start
    # opens as its case says.
    [ -d "$folder" ] || { mkdir -p "$folder" && cp -p "$game"/* "$folder"/ 2>/dev/null &&
        rm -f "$folder/plimbo3d_window.ini"; }
    rm -f "$folder/gvt_playerdata.dat" "$folder/GVT_SavedGame.dat" "$folder/gvtlog.txt" "$folder/plimbo3d.lock"
    : > "$work/$name.out"
    cd "$folder" || fail "no folder $folder"
    start_game "Plimbo 3D" "$work/$name.out" env SDL_AUDIODRIVER=dummy ./plimbo3d "$@"
    cd "$work" || exit 1
    sleep 1
    xdotool key ctrl+q
    wait_for_end 100 || fail "$name: the game did not end on Ctrl+Q"
    [ "$status" = 0 ] || fail "$name: the game ended with status $status"
    pid=
}

run fresh
run asked --scale 6
mkdir -p "$work/lost" && cp -p "$game"/* "$work/lost"/ 2>/dev/null
printf 'scale=2\nfullscreen=0\nx=9000\ny=9000\n' > "$work/lost/plimbo3d_window.ini"
run lost
exit 0
