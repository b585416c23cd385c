#!/bin/sh
# How often the picture changes in self-play: the simulator writes every
# presented frame; a frame unlike the one before it is a new picture, and the
# gaps between new pictures are counted in 20 ms timer ticks, from the first
# tick of play to the end of the run.
#   bench/motion-frames.sh [--smooth] [TICKS]     default: 3000 ticks (a minute)
# Prints one line: new pictures, seconds of play, pictures a second, gaps.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
smooth=
if [ "${1:-}" = --smooth ]; then
    smooth=--smooth
    shift
fi
ticks=${1:-3000}
[ -x "$build/plimbo-sim" ] || { echo "motion-frames: no simulator at $build/plimbo-sim" >&2; exit 1; }

work=$(mktemp -d /tmp/plimbo-motion-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game" "$work/frames"
cp -p "$build/game"/* "$work/game"/ 2>/dev/null || true
rm -f "$work/game/GVT_SavedGame.dat" "$work/game/gvt_playerdata.dat" "$work/game/gvtlog.txt"

"$build/plimbo-sim" --dir "$work/game" --autoplay --ticks "$ticks" --frames "$work/frames" --every 1 \
    --report "$work/report.json" $smooth
# The first tick the game is in play.
start=$(grep -o '"tick": [0-9]*, "state": "playing"' "$work/report.json" | head -n 1 | sed 's/[^0-9]*\([0-9]*\).*/\1/')
[ -n "$start" ] || { echo "motion-frames: the run never reached play" >&2; exit 1; }

(cd "$work/frames" && md5sum frame_*.png) | sort -k 2 | awk -v start="$start" -v mode="${smooth:+smooth}" '
    {
        tick = $2; sub(/^frame_0*/, "", tick); sub(/\.png$/, "", tick); tick += 0
        if (tick >= start) {
            if (seen && $1 != last) {
                pictures++
                gap[tick - lastTick]++
                lastTick = tick
            }
            if (!seen) lastTick = tick
            seen = 1
            end = tick
        }
        last = $1
    }
    END {
        if (mode == "") mode = "stepped"
        seconds = (end - start + 1) * 0.02
        line = sprintf("%s: %d new pictures in %.1f s of play (%.1f a second); gaps in ticks:", mode, pictures, seconds, pictures / seconds)
        for (g = 1; g <= 200; g++) if (gap[g]) line = line sprintf(" %d x%d", g, gap[g])
        print line
    }'
