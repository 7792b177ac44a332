#!/usr/bin/env bash
# The Windows distribution from end to end under Wine, as a person would use it: setup.exe from
# build/windows/dist walked with Enter through its pages to the finish, on a private X server and
# in a fresh Wine prefix. Then the installed Kestrovane.exe, the install record (reg query) and the
# desktop .lnk are checked; the installed launcher is started, "hi" typed and its reply read back
# through the clipboard; closing it leaves Kestrovane.log and Kestrovane.sys beside it.
# Usage: wine_dist_e2e.sh <dist folder> <wine loader> <wineserver> <screenshot folder>
DIST=$1 WINE=$2 WINESERVER=$3 OUT=$4
source "$(dirname "$0")/winelib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SETUP_TITLE="Setup 2.0.9"
LAUNCHER_TITLE="Kestrovane Version 1.1.31"

shot() {
    command -v import >/dev/null || return 0
    mkdir -p "$OUT"
    import -window "$1" "$OUT/$2"
    note "screenshot: $OUT/$2"
}

command -v c++ >/dev/null || fail "no C++ compiler for the close helper"
c++ -O1 -o "$E2E_TMP/wm_close" "$ROOT/tests/e2e/wm_close.cpp" -lX11 ||
    fail "could not build the close helper (libx11-dev)"

start_display
wine_boot

prepare_app "$DIST/setup.exe"
cp "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$E2E_APP_DIR/"
LOCALAPPDATA_WIN=$(win_env LOCALAPPDATA)
[ -n "$LOCALAPPDATA_WIN" ] && [ "$LOCALAPPDATA_WIN" != "%LOCALAPPDATA%" ] ||
    fail "Wine names no %LOCALAPPDATA%"
INSTALL_WIN="$LOCALAPPDATA_WIN\\Programs\\Kestrovane"
INSTALL=$(win_path "$INSTALL_WIN")
DESKTOP=$(win_path "$(win_env USERPROFILE)\\Desktop")
[ -n "$INSTALL" ] && [ -n "$DESKTOP" ] || fail "winepath gave no Unix paths"
[ ! -e "$INSTALL" ] || fail "$INSTALL exists before the install"

note "install: Enter on every page"
wine_start "$E2E_APP_DIR/setup.exe"
win=$(wait_for_window "$SETUP_TITLE" 90)
sleep 1
shot "$win" windows-setup.png
enter_through_wizard "$win"
wait_app_exit 5
[ "$APP_RC" -eq 0 ] || fail "setup.exe ended with status $APP_RC"

note "installed files"
[ -f "$INSTALL/Kestrovane.exe" ] || fail "no Kestrovane.exe in $INSTALL"
unzip -p "$DIST/SetupFiles.zip" Kestrovane.exe | cmp -s - "$INSTALL/Kestrovane.exe" ||
    fail "the installed Kestrovane.exe differs from the packed one"
unzip -p "$DIST/SetupFiles.zip" Kestrovane.clip | cmp -s - "$INSTALL/Kestrovane.clip" ||
    fail "the sample Kestrovane.clip is not installed"

note "install record"
record=$("$WINE" reg query 'HKCU\SOFTWARE\Morvendal\Kestrovane' /v KestrovaneSetupPath 2>/dev/null |
    tr -d '\r') || fail "no install record under HKCU\\SOFTWARE\\Morvendal\\Kestrovane"
grep -qF "REG_SZ" <<<"$record" || fail "the record is not a string: $record"
grep -qiF -- "$INSTALL_WIN" <<<"$record" || fail "the record does not name $INSTALL_WIN: $record"

note "desktop shortcut"
LNK=$DESKTOP/Kestrovane.lnk
[ -f "$LNK" ] || fail "no Kestrovane.lnk on the Wine desktop ($DESKTOP)"
# The link names its target by the item list, a name an item, and starts in the install folder.
link_text() { strings -el "$LNK"; strings "$LNK"; }
names=$(link_text | tr '\n' '/')
[[ ${names,,} == *"/programs/kestrovane/kestrovane.exe/"* && ${names,,} == *"${INSTALL_WIN,,}\\"* ]] ||
    fail "the shortcut does not point at the installed Kestrovane.exe: $names"

note "the installed launcher: type hi, read the reply"
E2E_APP_DIR=$INSTALL
wine_start "$INSTALL/Kestrovane.exe" "$E2E_TMP"
win=$(wait_for_window "$LAUNCHER_TITLE" 90)
wait_log "LoadClipsFromFile"
focus_window "$win"
xdotool type --delay 40 hi
xdotool key Return
wait_log " - Info: ExecuteCommand: hi"
sleep 0.5
shot "$win" windows-kestrovane.png
xdotool key ctrl+a ctrl+c
console_has_reply() {
    timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | grep -qx "Hello there!"
}
wait_until 10 console_has_reply || fail "no reply to \"hi\" in the console: \
$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | tail -5)"
timeout 5 xclip -o -selection clipboard | tr -d '\r' | grep -B1 -x "Hello there!" | head -1 |
    grep -qx "hi" || fail "the reply does not follow the typed command"

note "close the launcher"
"$E2E_TMP/wm_close" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "Kestrovane.exe ended with status $APP_RC"
log_has " - Info: ExecuteCommand: hi" || fail "no log line for \"hi\""
[[ $(log_text | tail -n1) == *" - System: *** Kestrovane program ended ***" ]] ||
    fail "last log line: $(log_text | tail -n1)"
[ -f "$INSTALL/Kestrovane.sys" ] || fail "closing the launcher wrote no Kestrovane.sys"
ini_value "$INSTALL/Kestrovane.sys" system width | grep -qE '^[0-9]+$' ||
    fail "Kestrovane.sys holds no window width"
note "all checks passed"
