#!/usr/bin/env bash
# A program of the install that runs during an update, under Wine: Windows refuses to remove or
# replace a running program's file but lets it be renamed, so the update renames it aside inside
# the folder and puts the new one in place. The file set aside goes with the next run on the
# folder (an update, or the uninstall), once it no longer runs; nothing ".kvunzip-*" is left. An
# update that brings the running file unchanged leaves it alone.
# The running program is the holding test program, installed as Runner.exe beside the launcher
# (the launcher itself would be closed through its channel before the update).
# Usage: wine_running_image.sh <dist folder> <wine loader> <wineserver> <holding program>
DIST=$1 WINE=$2 WINESERVER=$3 HOLDER=$4
source "$(dirname "$0")/winelib.sh"

wine_boot
WORK=$E2E_TMP/dist
mkdir -p "$WORK" "$E2E_TMP/old" "$E2E_TMP/new"
cp "$DIST/setup.exe" "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$WORK/"
# The installed Runner.exe and the update's, which differs by bytes after the program.
cp "$HOLDER" "$E2E_TMP/old/Runner.exe"
cp "$HOLDER" "$E2E_TMP/new/Runner.exe"
printf 'the update' >>"$E2E_TMP/new/Runner.exe"
zip -qj "$WORK/SetupFiles.zip" "$E2E_TMP/old/Runner.exe"
zip -qj "$WORK/UpdateFiles.zip" "$E2E_TMP/new/Runner.exe"
INSTALL_WIN='C:\run\Kestrovane'
INSTALL=$WINEPREFIX/drive_c/run/Kestrovane
FLAG=$WINEPREFIX/drive_c/run.flag
: >"$WINEPREFIX/drive_c/run.hold"

# start_runner: Runner.exe of the install, running until stop_runner.
start_runner() {
    rm -f "$FLAG"
    "$WINE" "$INSTALL_WIN\\Runner.exe" 'C:\run.hold' 'C:\run.flag' 2>>"$E2E_TMP/app.err" &
    APP_PID=$!
    wait_until 30 test -e "$FLAG" || fail "Runner.exe did not start"
}
stop_runner() {
    rm -f "$FLAG"
    wait_app_exit 30
}
set_aside() { find "$INSTALL" -maxdepth 1 -name '.kvunzip-aside-*'; }
left() { find "$INSTALL" -name '.kvunzip*'; }

note "silent install into $INSTALL_WIN"
setup --silent --dir "$INSTALL_WIN" --no-shortcut --no-menu
[ "$RC" -eq 0 ] || fail "the install ended with $RC: $(cat "$E2E_TMP/err.txt")"
cmp -s "$INSTALL/Runner.exe" "$E2E_TMP/old/Runner.exe" || fail "Runner.exe not installed"

note "an update while Runner.exe runs: the running file is set aside, the new one put in place"
start_runner
setup --silent --update
[ "$RC" -eq 0 ] || fail "the update ended with $RC: $(cat "$E2E_TMP/err.txt")"
cmp -s "$INSTALL/Runner.exe" "$E2E_TMP/new/Runner.exe" || fail "the new Runner.exe is not in place"
# Its name and the run's backup, two names of the one running file, each went aside.
aside=$(set_aside)
[ -n "$aside" ] || fail "nothing set aside: $(left)"
while read -r file; do
    cmp -s "$file" "$E2E_TMP/old/Runner.exe" || fail "$file is not the old program"
done <<<"$aside"
[ "$(left)" = "$aside" ] || fail "left by the update besides the running program: $(left)"

note "the next update, once the old program ended, removes the file set aside"
stop_runner
setup --silent --update
[ "$RC" -eq 0 ] || fail "the second update ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ -z "$(left)" ] || fail "left after the second update: $(left)"

note "an update that brings the running program unchanged leaves it alone"
start_runner
setup --silent --update
[ "$RC" -eq 0 ] || fail "the third update ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ -z "$(left)" ] || fail "left by an update that changed nothing: $(left)"
cmp -s "$INSTALL/Runner.exe" "$E2E_TMP/new/Runner.exe" || fail "Runner.exe changed"

note "once more with a new Runner.exe; the uninstall removes the file set aside"
mkdir -p "$E2E_TMP/newer"
cp "$E2E_TMP/new/Runner.exe" "$E2E_TMP/newer/Runner.exe"
printf ', and the next' >>"$E2E_TMP/newer/Runner.exe"
zip -qj "$WORK/UpdateFiles.zip" "$E2E_TMP/newer/Runner.exe"
setup --silent --update
[ "$RC" -eq 0 ] || fail "the fourth update ended with $RC: $(cat "$E2E_TMP/err.txt")"
cmp -s "$INSTALL/Runner.exe" "$E2E_TMP/newer/Runner.exe" || fail "the newer Runner.exe is not in place"
[ -n "$(set_aside)" ] || fail "nothing set aside by the fourth update"
stop_runner
setup --uninstall --silent
[ "$RC" -eq 0 ] || fail "the uninstall ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ ! -e "$INSTALL" ] || fail "the uninstall left: $(find "$INSTALL")"
note "ok"
