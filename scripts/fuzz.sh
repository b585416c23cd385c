#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, several at
# once, from its seed corpus: the generated game data, fuzz/seeds and the
# kept findings in fuzz/regressions. Findings land in build-fuzz/findings/.
#   scripts/fuzz.sh 600              ten minutes each
#   scripts/fuzz.sh 60 tdo map       only those targets
#   FUZZ_JOBS=4 scripts/fuzz.sh 600  at most four at a time (default 8)
# The corpus grows in build-fuzz/corpus/<target>/ and is kept between runs
# (FUZZ_CORPUS=DIR puts it elsewhere); each target's log is in
# build-fuzz/logs/ (or FUZZ_LOGS).
# Exits non-zero when any target reports a finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-8}
FUZZ_CORPUS=${FUZZ_CORPUS:-}
logs=${FUZZ_LOGS:-$build/logs}
all=(tdo texpack tables sprite jpeg font background wav song form map settings playerdata savedgame)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DPLIMBO_FUZZ=ON -DPLIMBO_TESTS=OFF -DPLIMBO_BENCH=OFF > "$build.configure.log" 2>&1 || {
    cat "$build.configure.log"
    exit 1
  }
fi
cmake --build "$build" -j "$jobs" --target fuzzers game_data > "$build/fuzz-build.log" 2>&1 || {
  tail -50 "$build/fuzz-build.log"
  exit 1
}

data=${PLIMBO_FUZZ_DATA:-$build/game}
if [ ! -f "$data/map1.map" ]; then
  echo "no generated game data in $data" >&2
  exit 1
fi
export PLIMBO_FUZZ_DATA=$data

# Seeds for one target into a folder, copied afresh each run.
seed() {
  local name=$1 dir=$2
  mkdir -p "$dir"
  case "$name" in
    tdo) cp "$data"/*.tdo "$dir/" ;;
    texpack) cp "$data/textures.dat" "$dir/" ;;
    tables) cat "$data/155" "$data/asintable.dat" "$data/148" > "$dir/tables" ;;
    sprite) for f in "$data"/*.spr; do [ "$(stat -c %s "$f")" -lt 40000 ] && cp "$f" "$dir/"; done ;;
    jpeg) cp "$data"/*.jpg "$dir/" ;;
    font) cp "$data"/*.fnt "$dir/" ;;
    background) { printf '\001'; cat "$data/panorama.jpg"; } > "$dir/panorama" ;;
    wav) for f in "$data"/*.wav; do [ "$(stat -c %s "$f")" -lt 20000 ] && cp "$f" "$dir/"; done ;;
    song) cp "$data/reggae4.mmd" "$dir/" ;;
    form) cp "$data/gvt240x320.rsx" "$dir/" ;;
    map)
      python3 -c 'import struct,sys; m=open(sys.argv[1],"rb").read(); g=open(sys.argv[2],"rb").read(); sys.stdout.buffer.write(struct.pack("<I",len(m))+m+g)' \
        "$data/map1.map" "$data/map1.dat" > "$dir/map1" ;;
    settings) cp "$data/gvt.ini" "$dir/" 2>/dev/null || true ;;
    playerdata) cp "$root/fuzz/seeds/gvt_playerdata.dat" "$dir/" ;;
    savedgame) cp "$root"/fuzz/seeds/GVT_SavedGame*.dat "$dir/" ;;
  esac
  if [ -d "$root/fuzz/regressions/$name" ]; then cp "$root/fuzz/regressions/$name"/* "$dir/" 2>/dev/null || true; fi
}

dict_for() {
  case "$1" in
    form) echo "$root/fuzz/dict/form.dict" ;;
    wav) echo "$root/fuzz/dict/wav.dict" ;;
    jpeg|background) echo "$root/fuzz/dict/jpeg.dict" ;;
    tdo|map|font|song|savedgame|settings|playerdata) echo "$root/fuzz/dict/int32.dict" ;;
  esac
}

max_len_for() {
  case "$1" in
    texpack) echo 300000 ;;
    map) echo 120000 ;;
    background|jpeg) echo 200000 ;;
    tables) echo 40960 ;;
    wav) echo 40000 ;;
    savedgame) echo 20000 ;;
    *) echo 16384 ;;
  esac
}

run_one() {
  local name=$1
  local corpus=${FUZZ_CORPUS:-$build/corpus}/$name seeds=$build/seeds/$name findings=$build/findings/$name/
  rm -rf "$seeds"
  seed "$name" "$seeds"
  mkdir -p "$corpus" "$findings"
  local dict
  dict=$(dict_for "$name")
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -max_len="$(max_len_for "$name")"
              -print_final_stats=1 -artifact_prefix="$findings")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local rc=0
  (cd "$build" && "./fuzz_$name" "${args[@]}" "$corpus" "$seeds") > "$logs/$name.log" 2>&1 || rc=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo '?')
  if [ "$rc" -ne 0 ]; then
    echo "FINDING $name (rc $rc, $execs runs): see $logs/$name.log and $findings"
    return 1
  fi
  echo "clean   $name: $execs runs in ${seconds}s"
}
export -f run_one seed dict_for max_len_for
export build data root seconds logs FUZZ_CORPUS
mkdir -p "$logs"

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
