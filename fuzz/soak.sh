#!/usr/bin/env bash
# The soak: the self-playing game for a long run under the address and
# undefined-behaviour sanitizers, then short runs with one program file at a
# time made unreadable, and with the player's files and the folder made
# unwritable. Those runs go as the user `nobody`, since root reads any file.
#   fuzz/soak.sh [BUILD] [TICKS] [SHORT_TICKS]
# BUILD holds plimbo-sim and game/ (default build-asan). A run passes when
# the simulator exits 0 without a sanitizer report; the long run also needs
# no message box, no live block at the end and the same count of live
# blocks at every return to the menu. Reports land in $BUILD/soak/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
ticks=${2:-200000}
short=${3:-3000}
sim=$build/plimbo-sim
out=$build/soak
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failures=0

fresh() {  # a private copy of the game data, owned by nobody
  local dir
  dir=$(mktemp -d /tmp/plimbo-soak-XXXXXX)
  find "$build/game" -maxdepth 1 -type f ! -name 'plimbo3d*' ! -name 'gvt_playerdata.dat' \
    ! -name 'GVT_SavedGame.dat' ! -name 'gvtlog.txt' -exec cp {} "$dir/" \;
  chmod 755 "$dir"
  chown -R nobody:nogroup "$dir"
  echo "$dir"
}

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

# Runs the simulator as nobody over DIR; the report goes to REPORT. Clean
# means no sanitizer report and no signal; a refused start is still clean.
short_run() {
  local dir=$1 report=$2 log=$3 rc=0
  as_nobody "$sim" --dir "$dir/" --autoplay --ticks "$short" --report "$dir.json" > "$log" 2>&1 || rc=$?
  [ -f "$dir.json" ] && mv "$dir.json" "$report"
  if [ "$rc" -ge 128 ] || grep -qE 'Sanitizer|runtime error' "$log"; then return 1; fi
  return 0
}

# The long run: everything must stay clean.
dir=$(fresh)
if "$sim" --dir "$dir/" --autoplay --ticks "$ticks" --report "$out/long.json" > "$out/long.log" 2>&1 &&
  python3 - "$out/long.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
menus = r["menuAllocations"]
ok = not r["errors"] and r["liveAllocations"] == 0 and len(set(menus)) <= 1
print(f"long run: {r['ticks']} ticks, games {r.get('games')}, errors {r['errors']}, live {r['liveAllocations']}, "
      f"menu returns {len(menus)} at {sorted(set(menus))}")
sys.exit(0 if ok else 1)
PY
then :; else echo "FAIL long run (see $out/long.log)"; failures=$((failures + 1)); fi
rm -rf "$dir"

summary() {  # the messages a short run showed
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(r["ticks"], "ticks, live", r["liveAllocations"], "errors", sorted(set(r["errors"])))' "$1" 2>/dev/null || echo "no report"
}

# One file at a time unreadable.
for file in "$build/game"/*; do
  name=$(basename "$file")
  case "$name" in plimbo3d*|gvt_playerdata.dat|GVT_SavedGame.dat|gvtlog.txt) continue ;; esac
  dir=$(fresh)
  chmod 000 "$dir/$name"
  report=$out/unreadable-$name.json
  if short_run "$dir" "$report" "$out/unreadable-$name.log"; then
    echo "unreadable $name: $(summary "$report")"
  else
    echo "FAIL unreadable $name (see $out/unreadable-$name.log)"
    failures=$((failures + 1))
  fi
  rm -rf "$dir"
done

# The player's files present but read-only, then the whole folder read-only.
for name in gvt.ini gvt_playerdata.dat GVT_SavedGame.dat gvtlog.txt FOLDER; do
  dir=$(fresh)
  # A first run leaves the player's own files behind.
  as_nobody "$sim" --dir "$dir/" --autoplay --ticks "$short" > /dev/null 2>&1
  [ -f "$dir/gvt_playerdata.dat" ] || as_nobody touch "$dir/gvt_playerdata.dat"
  if [ "$name" = FOLDER ]; then chmod 555 "$dir"; chmod 444 "$dir"/*
  else [ -f "$dir/$name" ] || as_nobody touch "$dir/$name"; chmod 444 "$dir/$name"; fi
  report=$out/unwritable-$name.json
  if short_run "$dir" "$report" "$out/unwritable-$name.log"; then
    echo "unwritable $name: $(summary "$report")"
  else
    echo "FAIL unwritable $name (see $out/unwritable-$name.log)"
    failures=$((failures + 1))
  fi
  chmod 755 "$dir"
  rm -rf "$dir" "$dir.json"
done

echo "soak: $failures failing runs"
[ "$failures" -eq 0 ]
