#!/usr/bin/env bash
# A file of the install that another program holds, under Wine: the silent update refuses before
# its first change and names the file (Wine's Restart Manager names no program, so the message
# names the file alone), exits 4 and leaves every file and the record as they were; once the
# program lets go, the same update goes through.
# Usage: wine_file_in_use.sh <dist folder> <wine loader> <wineserver> <holding program>
DIST=$1 WINE=$2 WINESERVER=$3 HOLDER=$4
source "$(dirname "$0")/winelib.sh"
RECORD_KEY='HKCU\SOFTWARE\Morvendal\Kestrovane'

wine_boot
WORK=$E2E_TMP/dist
mkdir -p "$WORK"
cp "$DIST/setup.exe" "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$WORK/"
INSTALL_WIN='C:\held\Kestrovane'
INSTALL=$WINEPREFIX/drive_c/held/Kestrovane
FLAG=$WINEPREFIX/drive_c/held.flag

# Every file of the install with its hash (hidden ones too), and the record.
snapshot() {
    (cd "$INSTALL" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    reg_value "$RECORD_KEY" KestrovaneSetupPath
}

note "silent install into $INSTALL_WIN"
setup --silent --dir "$INSTALL_WIN" --no-shortcut --no-menu
[ "$RC" -eq 0 ] || fail "the install ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ -f "$INSTALL/Kestrovane.exe" ] || fail "nothing installed"
before=$(snapshot)

note "another program holds Kestrovane.exe: the update refuses"
"$WINE" "$HOLDER" "$INSTALL_WIN\\Kestrovane.exe" 'C:\held.flag' 2>>"$E2E_TMP/app.err" &
APP_PID=$!
wait_until 30 test -e "$FLAG" || fail "the holding program did not start"
setup --silent --update
[ "$RC" -eq 4 ] || fail "the update ended with $RC, not 4 (a file in use): $(cat "$E2E_TMP/err.txt")"
grep -qxF "$INSTALL_WIN\\Kestrovane.exe is used by another program." "$E2E_TMP/err.txt" ||
    fail "the refusal does not name the file: $(cat "$E2E_TMP/err.txt")"
[ "$(snapshot)" = "$before" ] || fail "the refused update changed the install:
$(diff <(echo "$before") <(snapshot))"

note "the program lets go: the update goes through"
rm -f "$FLAG"
wait_app_exit 30
setup --silent --update
[ "$RC" -eq 0 ] || fail "the update ended with $RC: $(cat "$E2E_TMP/err.txt")"
left=$(find "$INSTALL" -name '.kvunzip*')
[ -z "$left" ] || fail "left by the update: $left"
note "ok"
