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
"$native" --dir "$out/native" --ticks "$ticks" --autoplay --report "$out/native.json" --shot 3000:"$out/native.png"
# Emscripten's loader reads the .wasm with fetch when node has one; a file
# path needs the file system instead.
node --no-experimental-fetch "$wasm" --dir "$out/wasm" --ticks "$ticks" --autoplay --report "$out/wasm.json" \
  --shot 3000:"$out/wasm.png"
if ! cmp "$out/native.json" "$out/wasm.json"; then
  diff "$out/native.json" "$out/wasm.json" || true
  echo "the WebAssembly simulator's report differs from the native one"
  exit 1
fi
# A game that ran (steps taken, points scored, no message reported), and the
# same frame in the middle of it: the WebAssembly build writes its PNG files
# without libpng, so the pixels are compared, not the bytes.
python3 - "$out/native.json" "$out/native.png" "$out/wasm.png" <<'PY'
import json, struct, sys, zlib

def pixels(path):
    data, pos, idat = open(path, "rb").read(), 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "8-bit RGB expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, out, prev = zlib.decompress(idat), w * 3, [], bytearray(w * 3)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], (prev[i - 3] if i >= 3 else 0)
            p = [0, a, b, (a + b) // 2][f] if f < 4 else min((a, b, c), key=lambda v: abs(a + b - c - v))
            line[i] = (line[i] + p) & 255
        out.append(bytes(line))
        prev = line
    return w, h, b"".join(out)

r = json.load(open(sys.argv[1]))
assert r["steps"] > 1000 and r["score"] > 0 and r["errors"] == [], r
native, wasm = pixels(sys.argv[2]), pixels(sys.argv[3])
assert native[:2] == (240, 320) and native == wasm, "the frames at tick 3000 differ"
print("same report and frame natively and in WebAssembly: score %d, lives %d, %d steps" % (r["score"], r["lives"], r["steps"]))
PY
