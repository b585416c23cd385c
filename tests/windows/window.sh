#!/bin/sh
# The Windows game in its real window under Wine, from the zip unzipped into
# a folder whose name is not plain ASCII:
#   window.sh BUILD_WIN WORK_FOLDER      (on an X display; test-windows.sh gives one)
# the menu shows the headless frame pixel for pixel; Enter starts a game that
# scores; Escape, Right, Right, Enter saves it (19536 bytes, in the game's
# folder) and ends the program with status 0; the next start resumes it, F12
# writes a PNG screenshot and the close button ends it with status 0,
# keeping the running game; the start after that resumes it, says nothing
# about a damaged game, and Ctrl+Q keeps it again. Prints the time from the
# start to the first menu frame.
set -u
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=windows-window
. "$here/../support/window_game.sh"
. "$here/wine_env.sh"
ensure_prefix

folder="$work/Spiele für Plimbo – ü"
rm -rf "$folder"
mkdir -p "$folder" || fail "cannot make $folder"
zip=$(ls "$build"/plimbo3d-*-win64.zip | head -n 1)
unzip -q "$zip" -d "$folder" || fail "cannot unzip $zip"
game=$(ls -d "$folder"/plimbo3d-*-win64 | head -n 1)
menu_frame "$work/menu-frame.png"
cd "$game" || exit 1

# 1: the menu, a game, Quit'n'Save.
start_wine_game "$work/run1.out" plimbo3d.exe
wait_until 600 shows_frame "$work/menu.png" "$work/menu-frame.png" ||
    fail "the window never showed the menu frame: $(python3 "$here/pictures.py" same "$work/menu.png" "$work/menu-frame.png")"
echo "first menu frame after $(seconds_since "$started") s"
xdotool key Return
wait_until 300 shows_game "$work/play.png" "$work/menu.png" || fail "Enter did not start a game"
# Plimbo runs on by himself; four seconds of play eat a few balls.
sleep 4
save_and_end
[ "$status" = 0 ] || fail "Quit'n'Save ended with status $status"
size=$(wc -c < GVT_SavedGame.dat 2>/dev/null || echo none)
[ "$size" = 19536 ] || fail "the saved game in the game's folder has $size bytes"
cp GVT_SavedGame.dat "$work/saved1.dat"
score=$(resumed_score .)
[ "${score:-0}" -gt 0 ] || fail "the saved game has no score"
echo "saved a game with $score points"

# 2: resumed; F12; the close button.
start_wine_game "$work/run2.out" plimbo3d.exe
wait_until 300 shows_game "$work/resumed.png" "$work/menu.png" || fail "the second start did not resume the game"
rm -rf screenshots
xdotool key F12
wait_until 300 sh -c 'ls screenshots/*.png' || fail "F12 wrote no screenshot"
picture=$(ls screenshots/*.png | head -n 1)
[ "$(identify -format '%w %h' "$picture")" = "240 320" ] || fail "the screenshot is not 240 x 320"
python3 "$here/pictures.py" busy "$picture" || fail "the screenshot is blank"
python3 "$here/../smoke/close_window.py" "$wid" || fail "could not press the close button"
wait_for_end 600 || fail "the close button did not end the game"
[ "$status" = 0 ] || fail "the close button ended the game with status $status"
[ "$(wc -c < GVT_SavedGame.dat 2>/dev/null || echo none)" = 19536 ] || fail "the close button did not keep the running game"

# 3: the next start resumes what the close button kept, with nothing to
# complain about; Ctrl+Q keeps it once more.
start_wine_game "$work/run3.out" plimbo3d.exe
wait_until 300 shows_game "$work/run3.png" "$work/menu.png" || fail "the start after the close button did not resume the game"
if grep -qi damaged "$work/run3.out" gvtlog.txt 2>/dev/null; then fail "the next start said: $(cat "$work/run3.out")"; fi
rm -f GVT_SavedGame.dat
xdotool key ctrl+q
wait_for_end 600 || fail "Ctrl+Q did not end the game"
[ "$status" = 0 ] || fail "Ctrl+Q ended the game with status $status"
[ "$(wc -c < GVT_SavedGame.dat 2>/dev/null || echo none)" = 19536 ] || fail "Ctrl+Q did not keep the running game"
exit 0
