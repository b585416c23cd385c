#!/usr/bin/env bash
# The same self-played game natively and compiled to WebAssembly under node:
# the reports must be the same bytes (score, lives, turns, frames, sound).
#   sim-native-vs-wasm.sh NATIVE_SIM WASM_SIM.js DATA_DIR OUT_DIR
set -euo pipefail
native=$1
wasm=$2
data=$3
out=$4/sim-native-vs-wasm
rm -rf "$out"
mkdir -p "$out/native" "$out/wasm"
cp -r "$data"/. "$out/native/"
cp -r "$data"/. "$out/wasm/"
ticks=6000
"$native" --dir "$out/native" --ticks "$ticks" --autoplay --report "$out/native.json"
# Emscripten's loader reads the .wasm with fetch when node has one; a file
# path needs the file system instead.
node --no-experimental-fetch "$wasm" --dir "$out/wasm" --ticks "$ticks" --autoplay --report "$out/wasm.json"
if ! cmp "$out/native.json" "$out/wasm.json"; then
  diff "$out/native.json" "$out/wasm.json" || true
  echo "the WebAssembly simulator's report differs from the native one"
  exit 1
fi
# A game that ran: steps taken, points scored, no message reported.
python3 - "$out/native.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["steps"] > 1000 and r["score"] > 0 and r["errors"] == [], r
print("same report natively and in WebAssembly: score %d, lives %d, %d steps" % (r["score"], r["lives"], r["steps"]))
PY
