#!/usr/bin/env bash
# The install folder checked as Windows checks a name, under Wine: device names (nul, aux, CON
# inside), a trailing blank (what "/D=C:\early /NOSUCH" asks for) and a reserved character are
# refused with a message naming the part, exit 1, and leave nothing: no folder, no record, no
# start at login. %TEMP% in /D= and --dir is expanded as in SetupPath. The shipped Setup.info
# starts Kestrovane at login: the Run value is made with the install, left out with
# --no-autostart, and removed by the uninstall.
# Usage: wine_folder_rules.sh <dist folder> <wine loader> <wineserver>
DIST=$1 WINE=$2 WINESERVER=$3
source "$(dirname "$0")/winelib.sh"
RECORD_KEY='HKCU\SOFTWARE\Morvendal\Kestrovane'
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

wine_boot
WORK=$E2E_TMP/dist
mkdir -p "$WORK"
cp "$DIST/setup.exe" "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$WORK/"
DRIVE=$WINEPREFIX/drive_c
drive_before=$(ls -A "$DRIVE")

refused() { # <why> <setup arguments...>
    local why=$1
    shift
    note "refused: $*"
    setup --silent "$@"
    [ "$RC" -eq 1 ] || fail "setup $* ended with $RC, not 1: $(cat "$E2E_TMP/err.txt")"
    grep -qF -- "$why" "$E2E_TMP/err.txt" || fail "setup $* did not say $why: $(cat "$E2E_TMP/err.txt")"
    grep -qF "cannot be an install folder on Windows" "$E2E_TMP/err.txt" ||
        fail "setup $* gave another reason: $(cat "$E2E_TMP/err.txt")"
    [ "$(ls -A "$DRIVE")" = "$drive_before" ] || fail "setup $* left: $(ls -A "$DRIVE")"
    ! reg_has_key "$RECORD_KEY" || fail "setup $* wrote the install record"
    [ -z "$(reg_value "$RUN_KEY" "Morvendal Kestrovane")" ] || fail "setup $* made the Run value"
}
refused '"nul" is the name of a device' '/D=C:\nul'
refused '"aux" is the name of a device' '/D=C:\kv\aux'
refused '"CON" is the name of a device' '/D=C:\a\CON\b'
refused '"early " ends in a blank' '/D=C:\early /NOSUCH'
refused '"a?b" holds the character ?' --dir 'C:\kv\a?b'

note "%TEMP% in /D= is the temporary folder"
TEMP_WIN=$(win_env TEMP)
[ -n "$TEMP_WIN" ] && [ "$TEMP_WIN" != "%TEMP%" ] || fail "Wine names no %TEMP%"
setup --silent --no-autostart '/D=%TEMP%\kv'
[ "$RC" -eq 0 ] || fail "the install into %TEMP%\\kv ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ -f "$(win_path "$TEMP_WIN\\kv")/Kestrovane.exe" ] || fail "nothing installed in $TEMP_WIN\\kv"
[ ! -e "$WORK/%TEMP%" ] || fail "a folder named %TEMP% was made"
[ -z "$(reg_value "$RUN_KEY" "Morvendal Kestrovane")" ] || fail "--no-autostart made the Run value"
setup --uninstall --silent --dir '%TEMP%\kv'
[ "$RC" -eq 0 ] || fail "the uninstall of %TEMP%\\kv ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ ! -e "$(win_path "$TEMP_WIN\\kv")/Kestrovane.exe" ] || fail "the uninstall left Kestrovane.exe"

note "start at login: the Run value made with the install, removed by the uninstall"
INSTALL_WIN='C:\Apps\Kestrovane'
setup --silent --dir "$INSTALL_WIN"
[ "$RC" -eq 0 ] || fail "the install ended with $RC: $(cat "$E2E_TMP/err.txt")"
run=$(reg_value "$RUN_KEY" "Morvendal Kestrovane")
[ "$run" = "\"$INSTALL_WIN\\Kestrovane.exe\"" ] || fail "the Run value holds: $run"
setup --uninstall --silent --dir "$INSTALL_WIN"
[ "$RC" -eq 0 ] || fail "the uninstall ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ -z "$(reg_value "$RUN_KEY" "Morvendal Kestrovane")" ] || fail "the uninstall left the Run value"
note "ok"
