#!/bin/sh
# The Windows simulator under Wine against the native one: 3000 ticks of
# --autoplay from the same data give the same report, the same sound and
# the same last frame (the same random sequence and arithmetic under
# another compiler and C runtime).
#   sim_report.sh BUILD_WIN WORK_FOLDER
set -u
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=windows-sim
fail() {
    echo "$fail_prefix: $*"
    exit 1
}
. "$here/wine_env.sh"
ensure_prefix

for side in native windows; do
    rm -rf "$work/$side"
    mkdir -p "$work/$side"
    cp -r "$build/data" "$work/$side/game"
done
"$build/host/plimbo-sim" --dir "$work/native/game/" --ticks 3000 --autoplay --report "$work/native/report.json" \
    --audio "$work/native/sound.wav" --shot "3000:$work/native/last.png" > "$work/native/out" 2>&1 ||
    fail "the native simulator failed: $(cat "$work/native/out")"
# Wine's programs take paths relative to the folder they start in.
(cd "$work/windows" && "$wine" "$build/win/plimbo-sim.exe" --dir game/ --ticks 3000 --autoplay --report report.json \
    --audio sound.wav --shot 3000:last.png > out 2>&1) ||
    fail "the Windows simulator failed: $(cat "$work/windows/out")"
cmp -s "$work/native/report.json" "$work/windows/report.json" ||
    fail "the reports differ: $(diff "$work/native/report.json" "$work/windows/report.json" | head -n 20)"
grep -q '"score": [1-9]' "$work/native/report.json" || fail "the autoplay scored nothing"
cmp -s "$work/native/sound.wav" "$work/windows/sound.wav" || fail "the sound differs"
python3 "$here/pictures.py" same "$work/windows/last.png" "$work/native/last.png" || fail "the last frame differs"
exit 0
