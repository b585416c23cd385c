#!/usr/bin/env bash
# Builds a release-type tree with the benchmarks and the simulator, measures
# the game's speed figures and prints them as one table.
#
#   bench/run-all.sh [--write] [SOURCE_DIR [BUILD_DIR]]
#
# SOURCE_DIR defaults to this checkout, BUILD_DIR to SOURCE_DIR/build-bench.
# With --write the table also replaces the block between the run-all markers
# of SOURCE_DIR/bench/BENCHMARKS.md ("The figures now"), with the commit it
# measured (and "-dirty" when the tree had changes not yet committed).
# Instruction counts come from callgrind and do not depend on the machine's
# load; the mixer's real-time factor and the simulator's seconds are timings
# (medians of several runs) and do. PLIMBO_JOBS sets the build's job count
# (default 6).
set -euo pipefail

write=0
if [ "${1:-}" = "--write" ]; then
  write=1
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
src=$(cd "${1:-$here}" && pwd)
build=${2:-$src/build-bench}
doc=$src/bench/BENCHMARKS.md
begin_marker='<!-- run-all:begin'
end_marker='<!-- run-all:end'
if [ "$write" = 1 ] && { ! grep -q "^$begin_marker" "$doc" 2> /dev/null || ! grep -q "^$end_marker" "$doc"; }; then
  echo "run-all: $doc has no run-all markers to write between" >&2
  exit 1
fi
jobs=${PLIMBO_JOBS:-6}

for tool in cmake valgrind callgrind_annotate awk; do
  command -v "$tool" > /dev/null || { echo "run-all: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# The commit measured, named before the build starts.
commit="an exported tree"
if [ "$(git -C "$src" rev-parse --show-toplevel 2> /dev/null)" = "$src" ]; then
  commit=$(git -C "$src" describe --always --dirty --abbrev=7)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/plimbo-run-all.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "building $build ..." >&2
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_BENCH=ON -DPLIMBO_TESTS=OFF \
  -DPLIMBO_SANITIZE=OFF > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target plimbo-sim bench_engine3d bench_mixer bench_jpeg game_data \
  > "$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }

# ---- functions -------------------------------------------------------------

# The number after "Collected :" in a callgrind log.
collected() { awk '/Collected :/ { n = $NF } END { print n + 0 }' "$1"; }

# Calls made to functions whose name starts with PREFIX, from a callgrind
# profile (names are compressed: the first mention gives "(id) name").
calls_of() {
  awk -v prefix="$2" '
    /^c?fn=\(/ {
      s = $0; sub(/^c?fn=\(/, "", s); id = s; sub(/\).*/, "", id)
      name = s; if (sub(/^[0-9]+\) /, "", name) && index(name, prefix) == 1) want[id] = 1
    }
    /^cfn=\(/ { s = $0; sub(/^cfn=\(/, "", s); sub(/\).*/, "", s); pending = (s in want); next }
    /^calls=/ { if (pending) { split(substr($0, 7), a, " "); total += a[1] } pending = 0; next }
    END { print total + 0 }' "$1"
}

# Inclusive instructions of the function whose name starts with PREFIX.
inclusive_of() {
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2> /dev/null |
    awk -v prefix="$2" '{
      for (i = 1; i <= NF; ++i) {
        f = $i; c = index(f, ":"); if (c > 0) f = substr(f, c + 1)
        if (!found && index(f, prefix) == 1) { v = $1; gsub(",", "", v); print v; found = 1 }
      }
    }'
}

div() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { if (b + 0 == 0) print "n/a"; else printf f, a / b }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A fresh copy of the game folder, without a player's saved files.
game_copy() {
  rm -rf "$1"
  cp -r "$build/game" "$1"
  rm -f "$1/gvt_playerdata.dat" "$1/GVT_SavedGame.dat" "$1/gvtlog.txt"
}

# ---- the 3D engine's benchmark scene ---------------------------------------
echo "callgrind: engine scene ..." >&2
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/engine.cg" \
  --toggle-collect='RenderScene(Scene3D*, unsigned short*)' \
  "$build/bench_engine3d" --benchmark_filter=RenderCircleOnce > "$work/engine.out" 2> "$work/engine.log")
engine_ipf=$(div "$(collected "$work/engine.log")" 64 "%.0f")
engine_hash=$(grep -o 'frames [0-9a-f]*' "$work/engine.out" | head -1 | awk '{ print $2 }')

# ---- a whole game frame and the background, from one simulator run ----------
echo "callgrind: game frames (plimbo-sim, 3000 ticks) ..." >&2
game_copy "$work/game-frame"
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/frame.cg" --toggle-collect='Game::Render()' \
  "$build/plimbo-sim" --dir "$work/game-frame" --ticks 3000 --autoplay > /dev/null 2> "$work/frame.log")
render_total=$(collected "$work/frame.log")
render_calls=$(calls_of "$work/frame.cg" 'Game::Render()')
scene_calls=$(calls_of "$work/frame.cg" 'RenderScene(')
bg_total=$(inclusive_of "$work/frame.cg" 'DrawBackground(')
bg_calls=$(calls_of "$work/frame.cg" 'DrawBackground(')
frame_per_call=$(div "$render_total" "$render_calls" "%.0f")
frame_per_drawn=$(div "$render_total" "$scene_calls" "%.0f")
bg_ipp=$(div "${bg_total:-0}" "$((bg_calls * 76800))" "%.2f")

# ---- start-up to the first menu frame ----------------------------------------
# Everything the program runs from its first instruction until the first frame
# that shows the menu is handed to the display: one dump at the start of each
# present, summed up to the frame of the first tick the game is in the menu.
echo "callgrind: start-up ..." >&2
game_copy "$work/game-start"
"$build/plimbo-sim" --dir "$work/game-start" --ticks 50 --report "$work/start.json" > /dev/null 2>&1
menu_tick=$(awk '/"tick": [0-9]+, "state": "menu"/ { sub(/.*"tick": /, ""); sub(/,.*/, ""); print; exit }' "$work/start.json")
startup="n/a"
if [ -n "$menu_tick" ]; then
  game_copy "$work/game-start"
  mkdir -p "$work/start"
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/start/cg" --dump-before='Plat_EndDraw()' \
    "$build/plimbo-sim" --dir "$work/game-start" --ticks "$menu_tick" --report "$work/start2.json" \
    > /dev/null 2> "$work/start.log")
  frames=$(awk '/"frames":/ { gsub(/[^0-9]/, ""); print }' "$work/start2.json")
  if [ "$frames" = "$menu_tick" ]; then
    startup=0
    for k in $(seq 1 "$menu_tick"); do
      n=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/start/cg.$k")
      startup=$((startup + n))
    done
  fi
fi

# ---- JPEG --------------------------------------------------------------------
echo "callgrind: LoadJpg ..." >&2
jpeg_ipp=()
for pic in panorama:640:128 photo:2048:1536; do
  IFS=: read -r name w h <<< "$pic"
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/jpeg-$name.cg" --toggle-collect='LoadJpg(cGraphics2D*, char const*, Sprite**)' \
    "$build/bench_jpeg" --benchmark_filter="^LoadJpg/$name\$" --benchmark_repetitions=1 --benchmark_min_time=0.01 \
    > "$work/jpeg-$name.out" 2> "$work/jpeg-$name.log")
  n=$(calls_of "$work/jpeg-$name.cg" 'LoadJpg(')
  jpeg_ipp+=("$name $(div "$(collected "$work/jpeg-$name.log")" "$((n * w * h))" "%.1f")")
done
echo "bench_jpeg ..." >&2
"$build/bench_jpeg" > "$work/jpeg.out" 2> /dev/null || true
jpeg_ratio() { awk -v p="$1" '$1 == p && /MP\/s/ { print $(NF - 1), $NF }' "$work/jpeg.out"; }

# ---- the mixer ---------------------------------------------------------------
echo "bench_mixer ..." >&2
"$build/bench_mixer" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true > "$work/mixer.out" 2> /dev/null
mixer=$(awk '/_median/ { for (i = 1; i <= NF; ++i) if ($i ~ /^x_realtime=/) { v = $i; sub(/x_realtime=/, "", v); print v } }' "$work/mixer.out")
case "$mixer" in
  *k/s) mixer=$(awk -v v="${mixer%k/s}" 'BEGIN { printf "%.0f", v * 1000 }') ;;
  */s) mixer=$(awk -v v="${mixer%/s}" 'BEGIN { printf "%.0f", v }') ;;
esac

# ---- the simulator -------------------------------------------------------------
echo "plimbo-sim, 15000 ticks x 3 ..." >&2
for i in 1 2 3; do
  game_copy "$work/game-sim"
  /usr/bin/env time -f "%U %S" -o "$work/sim-time" "$build/plimbo-sim" --dir "$work/game-sim" --ticks 15000 --autoplay \
    > /dev/null 2>&1
  awk '{ printf "%.2f\n", $1 + $2 }' "$work/sim-time"
done > "$work/sim-times"
sim_s=$(median < "$work/sim-times")

# ---- the table -----------------------------------------------------------------
printf '\nPlimbo 3D figures (%s, %s)\n\n' "$commit" "$(date -u +%Y-%m-%d)"
row() { printf '%-58s %16s  %s\n' "$1" "$2" "$3"; }
row "figure" "value" "unit"
row "engine scene (RenderScene, bench_engine3d circle / 64)" "$engine_ipf" "instructions per frame (frames $engine_hash)"
row "game frame (Game::Render, sim 3000 ticks), per drawn frame" "$frame_per_drawn" "instructions per frame drawn ($scene_calls)"
row "game frame (Game::Render, sim 3000 ticks), per call" "$frame_per_call" "instructions per Render call ($render_calls)"
row "background (DrawBackground, same run)" "$bg_ipp" "instructions per pixel ($bg_calls calls)"
row "mixer (bench_mixer, 32 voices, median of 5)" "$mixer" "x real time"
for entry in "${jpeg_ipp[@]}"; do
  read -r name value <<< "$entry"
  row "JPEG $name (LoadJpg)" "$value" "instructions per pixel"
  read -r plain simd <<< "$(jpeg_ratio "$name")"
  row "JPEG $name, speed vs libjpeg-turbo without SIMD" "${plain:-n/a}" "ratio (bench_jpeg, same run; with SIMD ${simd:-n/a})"
done
row "simulator (--autoplay 15000 ticks, median of 3)" "$sim_s" "seconds of one core (user + sys)"
row "start-up to the first menu frame (tick $menu_tick)" "$startup" "instructions"

[ "$write" = 1 ] || exit 0

# ---- the "now" block of BENCHMARKS.md ------------------------------------------
# 1234567 -> 1,234,567; anything else as it is.
grouped() { awk -v v="$1" 'BEGIN { if (v !~ /^[0-9]+$/) { print v; exit } s = ""; while (length(v) > 3) { s = "," substr(v, length(v) - 2) s; v = substr(v, 1, length(v) - 3) } print v s }'; }
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build/CMakeCache.txt")
compiler_version=$("$compiler" -dumpfullversion 2> /dev/null || echo "?")
{
  echo "$begin_marker (written by bench/run-all.sh --write; do not edit by hand) -->"
  echo
  echo "Measured by \`bench/run-all.sh --write\` on commit $commit ($(date -u +%Y-%m-%d)), RelWithDebInfo with the release hardening, GCC $compiler_version,"
  echo "on the shared build machine (load average $(awk '{ print $1 }' /proc/loadavg 2> /dev/null || echo "?") at the end of the run)."
  echo "The instruction counts are callgrind's and do not move with the load; the mixer, the JPEG"
  echo "speed ratios and the simulator are timings and do."
  echo
  echo "| figure | now | unit |"
  echo "|---|---|---|"
  echo "| engine scene (\`RenderScene\`, \`bench_engine3d\` circle / 64) | $(grouped "$engine_ipf") | instructions per frame (frame hash $engine_hash) |"
  echo "| game frame (\`Game::Render\`, sim 3000 ticks), per frame drawn | $(grouped "$frame_per_drawn") | instructions ($scene_calls frames drawn) |"
  echo "| game frame, per \`Game::Render\` call | $(grouped "$frame_per_call") | instructions ($render_calls calls) |"
  echo "| background (\`DrawBackground\`, same run) | $bg_ipp | instructions per pixel ($bg_calls draws) |"
  echo "| mixer (\`bench_mixer\`, 32 voices, median of 5) | $(grouped "$mixer") | × real time |"
  for entry in "${jpeg_ipp[@]}"; do
    read -r name value <<< "$entry"
    read -r plain simd <<< "$(jpeg_ratio "$name")"
    echo "| JPEG $name (\`LoadJpg\`) | $value | instructions per pixel |"
    echo "| JPEG $name, speed vs libjpeg-turbo without SIMD | ${plain:-n/a} | ratio (with SIMD ${simd:-n/a}) |"
  done
  echo "| simulator (\`--autoplay\` 15000 ticks, median of 3) | $sim_s | seconds of one core (user + sys) |"
  echo "| start-up to the first menu frame (tick $menu_tick) | $(grouped "$startup") | instructions |"
  echo
  echo "$end_marker -->"
} > "$work/now.md"
awk -v begin="$begin_marker" -v end="$end_marker" -v block="$work/now.md" '
  index($0, begin) == 1 { while ((getline line < block) > 0) print line; skipping = 1; next }
  skipping && index($0, end) == 1 { skipping = 0; next }
  !skipping { print }' "$doc" > "$work/BENCHMARKS.md"
cp "$work/BENCHMARKS.md" "$doc"
echo "run-all: wrote the figures of $commit into $doc" >&2
