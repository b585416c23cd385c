#!/bin/sh
# CPU time the desktop game takes standing still in the menu and playing,
# each over 10 s, in a real window on a virtual X display (Xvfb, SDL's dummy
# audio). Reads the process's user + system time from /proc/PID/stat.
#   bench/idle-cpu.sh [GAME_FOLDER [GAME_OPTION...]]     default: build/game
# (for example `bench/idle-cpu.sh build/game --classic-motion` for the
# stepped picture). Prints one line: menu and play as a share of one core.
# Runs on a copy of the folder, so no player file of the folder is touched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$root/build/game}
[ $# -gt 0 ] && shift
seconds=${IDLE_SECONDS:-10}

if [ "${IDLE_INNER:-}" != 1 ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null 2>&1 || { echo "idle-cpu: $tool is not installed" >&2; exit 1; }
    done
    [ -x "$game/plimbo3d" ] || { echo "idle-cpu: no game at $game/plimbo3d" >&2; exit 1; }
    work=$(mktemp -d /tmp/plimbo-idle-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cp -p "$game"/* "$work"/ 2>/dev/null || true
    rm -f "$work/GVT_SavedGame.dat" "$work/gvt_playerdata.dat" "$work/gvtlog.txt" "$work"/plimbo3d.lock \
        "$work"/plimbo3d_window.ini
    IDLE_INNER=1 xvfb-run -a -s "-screen 0 640x800x24" sh "$0" "$work" "$@"
    exit $?
fi

# user + system clock ticks of a process so far
cpu_ticks() {
    # the fields after the command name, which sits in parentheses
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

share() {  # ticks over the measured time, as a percentage of one core
    awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

cd "$game"
SDL_AUDIODRIVER=dummy ./plimbo3d "$@" >/dev/null 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$wid" ] || { echo "idle-cpu: no window" >&2; kill "$pid"; exit 1; }
xdotool windowfocus "$wid" 2>/dev/null || true
sleep 2

a=$(cpu_ticks "$pid")
sleep "$seconds"
b=$(cpu_ticks "$pid")
menu=$(share $((b - a)))

xdotool key Return  # the main form's first button starts a game
sleep 2
a=$(cpu_ticks "$pid")
sleep "$seconds"
b=$(cpu_ticks "$pid")
play=$(share $((b - a)))

xdotool key ctrl+q
wait "$pid" || true
echo "menu ${menu}% of a core, play ${play}% of a core (${seconds} s each)${*:+ with $*}"
