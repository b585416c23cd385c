#!/bin/sh
# The Windows installer under Wine:
#   installer.sh BUILD_WIN WORK_FOLDER      (on an X display; test-windows.sh gives one)
# installs silently (/S) into Program Files with a Start-menu entry and an
# uninstaller; the installed game starts on the menu, plays, and saves into
# %APPDATA%\Plimbo3D while its Program Files folder stays as installed (a
# click on Start begins the game: the mouse as the stylus); the
# uninstaller removes the game and leaves the player's files.
set -u
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fail_prefix=windows-installer
. "$here/../support/window_game.sh"
. "$here/wine_env.sh"
ensure_prefix

setup=$(ls "$build"/plimbo3d-*-setup.exe | head -n 1)
installed="$WINEPREFIX/drive_c/Program Files/Plimbo 3D"
player="$(appdata)/Plimbo3D"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Plimbo 3D"
rm -rf "$installed" "$player" "$menu"
menu_frame "$work/menu-frame.png"

"$wine" "$setup" /S > "$work/setup.out" 2>&1 || fail "the installer failed: $(cat "$work/setup.out")"
wait_until 600 test -f "$installed/Uninstall.exe" || fail "nothing installed in $installed"
[ -f "$installed/plimbo3d.exe" ] && [ -f "$installed/map1.map" ] && [ -f "$installed/README.txt" ] ||
    fail "the installation lacks the game or its data"
wait_until 300 sh -c "ls '$menu'/*.lnk" || fail "no Start-menu entry in $menu"
(cd "$installed" && find . -type f -exec md5sum {} + | sort) > "$work/installed.before"

# Started from elsewhere, as the Start menu does.
cd "$work" || exit 1
start_wine_game "$work/installed.out" 'C:\Program Files\Plimbo 3D\plimbo3d.exe'
wait_until 600 shows_frame "$work/menu.png" "$work/menu-frame.png" || fail "the installed game never showed the menu"
# The mouse is the stylus: a click on the menu's Start button.
click_frame 120 163
wait_until 300 shows_game "$work/play.png" "$work/menu.png" || fail "a click on Start did not start a game"
sleep 2
save_and_end
[ "$status" = 0 ] || fail "Quit'n'Save ended with status $status"
[ "$(wc -c < "$player/GVT_SavedGame.dat" 2>/dev/null)" = 19536 ] || fail "no whole saved game in $player"
[ -f "$player/gvt.ini" ] && [ -f "$player/gvt_playerdata.dat" ] || fail "the player's folder lacks the settings"
(cd "$installed" && find . -type f -exec md5sum {} + | sort) > "$work/installed.after"
cmp -s "$work/installed.before" "$work/installed.after" ||
    fail "the game wrote into Program Files: $(diff "$work/installed.before" "$work/installed.after")"

# The uninstaller copies itself away and returns at once: wait for its work.
"$wine" "$installed/Uninstall.exe" /S > "$work/uninstall.out" 2>&1
wait_until 600 sh -c "! test -e '$installed'" || fail "the uninstaller left $installed: $(ls -R "$installed")"
wait_until 300 sh -c "! test -e '$menu'" || fail "the uninstaller left the Start-menu entry"
[ -f "$player/GVT_SavedGame.dat" ] || fail "the uninstaller removed the player's saved game"
exit 0
