# The steps the real-window scripts share, read with `.` by smoke.sh,
# window.sh and play_installed.sh. The script sets `fail_prefix` (the start
# of its failure lines); start_game sets `pid` and `wid`, wait_for_end sets
# `status`.

# need_tools PACKAGES TOOL...: exits 77 (a skip) unless every TOOL is there.
need_tools() {
    packages=$1
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (Debian packages $packages)"
            exit 77
        fi
    done
}

pid=
# fail TEXT: says what failed, stops the game when one runs, exits 1.
fail() {
    echo "$fail_prefix: $*"
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    exit 1
}

# start_game TITLE OUTPUT COMMAND...: runs the game in the background, its
# output appended to OUTPUT, and waits for a window whose whole title
# matches the pattern TITLE, which gets the focus.
start_game() {
    title=$1
    output=$2
    shift 2
    "$@" >> "$output" 2>&1 &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --name "^($title)\$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "no window titled $title appeared"
    xdotool windowfocus "$wid" 2>/dev/null
}

# wait_for_end TENTHS: waits up to TENTHS tenths of a second for the game to
# end by itself and sets `status` to its exit status; false while it runs on.
wait_for_end() {
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le "$1" ] || return 1
        sleep 0.1
    done
    wait "$pid"
    status=$?
}

# quit_and_save: from play, the exit dialog: Escape, down to "Quit'n'Save",
# select; then waits for the game to end.
quit_and_save() {
    xdotool key Escape
    sleep 0.5
    xdotool key Down
    sleep 0.5
    xdotool key Return
    wait_for_end 100 || fail "the game did not end after Quit'n'Save"
}
