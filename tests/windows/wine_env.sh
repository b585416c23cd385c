# What the Windows tests share, read with `.` after tests/support/window_game.sh:
# Wine in a prefix of its own under the build tree, on the virtual display
# the caller runs on, with a sound card that plays into nothing (ALSA's null
# device, so the game finds a device as it would on a PC), and helpers that
# wait on conditions rather than for fixed times.
# Needs: build (the build-win folder), here (tests/windows).

wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono nor Gecko: the game needs neither, and installing them asks.
export WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$build/wine-home"
mkdir -p "$HOME"
printf 'pcm.!default {\n  type null\n}\n' > "$HOME/.asoundrc"

# The prefix is made once (its first start takes the longest).
ensure_prefix() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    "$wine" wineboot --init > "$build/wineboot.log" 2>&1
    "$wineserver" -w
    [ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix: $(tail -n 5 "$build/wineboot.log")"
}

# The player's %APPDATA% in the prefix.
appdata() {
    for d in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming; do
        case "$d" in */Public/*) continue ;; esac
        echo "$d"
        return
    done
}

# wait_until TENTHS COMMAND...: true once the command succeeds, false when it
# did not within TENTHS tenths of a second.
wait_until() {
    limit=$1
    shift
    n=0
    until "$@" > /dev/null 2>&1; do
        n=$((n + 1))
        [ "$n" -le "$limit" ] || return 1
        sleep 0.1
    done
}

# shot FILE: the game's window as it is now.
shot() { import -window "$wid" "$1" 2>/dev/null; }

# shows_frame FILE FRAME: the window shows the headless frame right now.
shows_frame() { shot "$1" && python3 "$here/pictures.py" same "$1" "$2"; }

# seconds_since T: the seconds from the time T (date +%s.%N) until now.
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }

# start_wine_game OUTPUT EXE ARG...: the game in the background, its output
# appended to OUTPUT; waits for its window, which gets the focus. Sets `pid`
# and `wid`, and `started` to the time it was started (seconds).
start_wine_game() {
    out=$1
    shift
    started=$(date +%s.%N)
    "$wine" "$@" >> "$out" 2>&1 &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --name '^Plimbo 3D$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "no window titled Plimbo 3D appeared"
    xdotool windowfocus "$wid" 2>/dev/null
}

# save_and_end: from play, the exit dialog's Quit'n'Save (Escape, Right,
# Right, Enter); then waits for the game to end and sets `status`.
save_and_end() {
    for key in Escape Right Right Return; do
        xdotool key "$key"
        sleep 0.5
    done
    wait_for_end 600 || fail "the game did not end after Quit'n'Save"
}

# shows_game FILE MENU: the window shows the game (many colours) and not
# the menu picture MENU.
shows_game() { shot "$1" && python3 "$here/pictures.py" busy "$1" && python3 "$here/pictures.py" changed "$1" "$2" 0.2; }

# The menu as the headless simulator draws it, standing still from its
# first few ticks on: FILE.
menu_frame() {
    rm -rf "$work/sim-data"
    cp -r "$build/data" "$work/sim-data"
    "$build/host/plimbo-sim" --dir "$work/sim-data/" --ticks 100 --shot "100:$1" > "$work/sim-menu.out" 2>&1 ||
        fail "the simulator drew no menu: $(cat "$work/sim-menu.out")"
}

# resumed_score FOLDER: the score of the game saved in the player's folder
# FOLDER (the saved game and the player data, where the score lives) as the
# native simulator resumes it; fails unless it resumes straight into play.
resumed_score() {
    rm -rf "$work/sim-resume"
    cp -r "$build/data" "$work/sim-resume"
    cp "$1/GVT_SavedGame.dat" "$1/gvt_playerdata.dat" "$work/sim-resume/" || fail "no saved game in $1"
    "$build/host/plimbo-sim" --dir "$work/sim-resume/" --ticks 5 --report "$work/resume.json" > /dev/null 2>&1 ||
        fail "the simulator could not run the saved game"
    grep -q '"statesSeen": \["playing"\]' "$work/resume.json" || fail "the saved game did not resume: $(head -c 400 "$work/resume.json")"
    sed -n 's/^  "score": \([0-9]*\),$/\1/p' "$work/resume.json"
}

# click_frame X Y: a left click on the frame pixel (X, Y) of the game's
# window, wherever the whole-scale picture sits in it.
click_frame() {
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    scale=$((WIDTH / 240 < HEIGHT / 320 ? WIDTH / 240 : HEIGHT / 320))
    [ "$scale" -ge 1 ] || scale=1
    xdotool mousemove --window "$wid" $(((WIDTH - 240 * scale) / 2 + $1 * scale + scale / 2)) \
        $(((HEIGHT - 320 * scale) / 2 + $2 * scale + scale / 2)) click 1
}
