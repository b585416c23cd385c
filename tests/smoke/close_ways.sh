#!/bin/sh
# Every way of asking the desktop game to end while a game runs, in play
# and with the About box open: the window's close button, Ctrl+Q and the
# signals TERM, INT and HUP.
#   close_ways.sh GAME_FOLDER WORK_FOLDER
# WORK_FOLDER/game must hold the program folder to run. Leaves in
# WORK_FOLDER/results one line per case: "WAY WHEN STATUS BOXES-LEFT", where
# STATUS is the exit status or "hung" when the game did not end within 2 s,
# and the saved game each case left as WORK_FOLDER/saves/WAY-WHEN.dat.
# Exits 77 when the tools it needs are missing, 1 when a step fails.
set -u
game=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail_prefix=close_ways
. "$here/../support/window_game.sh"

if [ "${SMOKE_INNER:-}" != 1 ]; then
    need_tools "xvfb, xdotool, x11-utils, python3" Xvfb xdotool xwininfo python3
    cp -p "$game/plimbo3d" "$work/game/" || exit 1
    exec env SMOKE_INNER=1 sh "$here/../support/virtual_display.sh" "$work" sh "$here/close_ways.sh" "$game" "$work"
fi

export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export SDL_AUDIODRIVER=dummy
cd "$work/game" || exit 1
mkdir -p "$work/saves"
: > "$work/results"
about="About 3d Plimbo"

# box_count: how many windows the About box has open on the display.
box_count() { xwininfo -root -tree 2>/dev/null | grep -c "\"$about\""; }

for when in play box; do
    for way in button ctrl+q TERM INT HUP; do
        rm -f GVT_SavedGame.dat
        start_game "Plimbo 3D" "$work/game.out" ./plimbo3d
        sleep 1
        xdotool key Return
        sleep 1.5
        if [ "$when" = box ]; then
            xdotool key ctrl+a
            i=0
            while [ "$(box_count)" = 0 ]; do
                i=$((i + 1))
                [ "$i" -le 100 ] || fail "no About box appeared"
                sleep 0.1
            done
            xdotool windowfocus "$wid" 2>/dev/null
            sleep 0.3
        fi
        case "$way" in
            button) python3 "$here/close_window.py" "$wid" || fail "could not ask the window to close" ;;
            ctrl+q) xdotool key ctrl+q ;;
            *) kill -s "$way" "$pid" ;;
        esac
        if wait_for_end 20; then
            result=$status
        else
            result=hung
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
        left=$(box_count)
        echo "$way $when $result $left" >> "$work/results"
        cp GVT_SavedGame.dat "$work/saves/$way-$when.dat" 2>/dev/null
        pid=
    done
done
exit 0
