#!/usr/bin/env bash
# An update while the installed launcher runs: setup asks it to close through its single-instance
# channel (it closes as its close button does: end line in the log, settings saved), replaces
# it, and starts it again from the same folder; the new process serves the folder. Then a launcher
# that refuses to end in time (stopped with SIGSTOP) makes the update fail with nothing changed.
# Usage: update_running_e2e.sh <dist folder>
source "$(dirname "$0")/lib.sh"
DIST=$1
TITLE="Kestrovane Version 1.1.31"

start_display
prepare_app "$DIST/setup"
cp "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$E2E_APP_DIR/"
# The update brings another launcher (one more byte, a later time), so it must replace the
# running one: an update leaves a file alone whose bytes it would not change (at most its time).
mkdir "$E2E_TMP/update"
(cd "$E2E_TMP/update" && unzip -q "$DIST/UpdateFiles.zip" &&
    printf '\n' >>Kestrovane && touch -d '+1 hour' Kestrovane &&
    zip -q "$E2E_APP_DIR/UpdateFiles.zip" Kestrovane)
SETUP=$E2E_APP
INSTALL=$E2E_TMP/inst
export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/.config
export XDG_RUNTIME_DIR=$E2E_TMP/runtime QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
# The launcher that setup starts again inherits this environment: in a sanitizer build it needs
# what start_app gives the launcher (see lib.sh).
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0
STOPPED=
cleanup_launchers() {
    local rc=$?
    set +e # a failing step here must not keep e2e_cleanup from stopping the X server
    [ -z "$STOPPED" ] || kill -CONT "$STOPPED" 2>/dev/null
    pkill_ours
    (exit "$rc")
    e2e_cleanup
}
# Only launchers started from this test's install folder (also one whose file was replaced).
pkill_ours() {
    local pid
    for pid in $(launcher_pids); do kill "$pid"; done
    return 0
}
trap cleanup_launchers EXIT
launcher_pids() {
    local pid exe
    for pid in $(pgrep -x Kestrovane 2>/dev/null); do
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        [ "${exe% (deleted)}" = "$INSTALL/Kestrovane" ] && echo "$pid"
    done
    return 0
}
# The launcher serves its channel: the socket is in the runtime folder.
channel_served() {
    local s
    for s in "$XDG_RUNTIME_DIR"/Kestrovane-*; do [ -S "$s" ] && return 0; done
    return 1
}

note "install without a window"
"$SETUP" --silent --dir "$INSTALL" --no-shortcut >"$E2E_TMP/install.out" 2>&1 ||
    fail "the install failed: $(cat "$E2E_TMP/install.out")"

note "start the installed launcher"
E2E_APP=$INSTALL/Kestrovane
E2E_APP_DIR=$INSTALL
start_app
first=$APP_PID
wait_for_window "$TITLE" >/dev/null
wait_log "LoadClipsFromFile"
old_inode=$(stat -c %i "$INSTALL/Kestrovane")

note "update while it runs, its output read through a pipe as a deployment tool reads it"
# The pipe must end when setup ends: the launcher it starts again keeps none of it open.
exec {pipe}< <("$SETUP" --silent --update 2>&1; echo "exit=$?")
: >"$E2E_TMP/update.out"
while IFS= read -r -t 120 line <&"$pipe"; do
    echo "$line" >>"$E2E_TMP/update.out"
    [ "${line#exit=}" = "$line" ] || break
done
grep -qx "exit=0" "$E2E_TMP/update.out" || fail "the update failed: $(cat "$E2E_TMP/update.out")"
rc=0
IFS= read -r -t 10 line <&"$pipe" || rc=$?
[ "$rc" -eq 1 ] || fail "setup's output stayed open after it ended (read status $rc)"
exec {pipe}<&-
grep -qx "Closing Kestrovane." "$E2E_TMP/update.out" || fail "no \"Closing Kestrovane.\": \
$(cat "$E2E_TMP/update.out")"
grep -qx "Starting Kestrovane." "$E2E_TMP/update.out" || fail "no \"Starting Kestrovane.\""
[ "$(grep -nx 'Closing Kestrovane.' "$E2E_TMP/update.out" | cut -d: -f1)" -lt \
  "$(grep -nx 'Copying files.' "$E2E_TMP/update.out" | cut -d: -f1)" ] ||
    fail "the launcher was not closed before the files: $(cat "$E2E_TMP/update.out")"
wait_app_exit 5
[ "$APP_RC" -eq 0 ] || fail "the first launcher ended with status $APP_RC"
log_has " - Info: FormClose" || fail "the launcher did not close as its close button does"
[ -f "$INSTALL/Kestrovane.sys" ] || fail "closing wrote no settings"
[ "$(stat -c %i "$INSTALL/Kestrovane")" != "$old_inode" ] || fail "Kestrovane was not replaced"
new_running() { [ -n "$(launcher_pids)" ]; }
wait_until 20 new_running || fail "the launcher was not started again"
second=$(launcher_pids | head -n1)
[ "$second" != "$first" ] || fail "the same process still runs"
two_starts() { [ "$(log_text | grep -c 'Kestrovane program start')" -ge 2 ]; }
wait_until 20 two_starts ||
    fail "the new launcher wrote no start line"
[ "$(readlink "/proc/$second/cwd")" = "$INSTALL" ] || fail "started in $(readlink "/proc/$second/cwd")"

note "a launcher that does not end in time: the update fails and changes nothing"
# Stopped only once it answers on its channel, or setup could not know it runs.
wait_until 20 channel_served || fail "the new launcher serves no channel"
kill -STOP "$second"
STOPPED=$second
before=$(sha256sum "$INSTALL/Kestrovane")
start=$SECONDS
rc=0
timeout 60 "$SETUP" --silent --update >"$E2E_TMP/refused.out" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "the update ended with $rc: $(cat "$E2E_TMP/refused.out")"
grep -qx "Kestrovane is still running. Close it and try again." "$E2E_TMP/refused.out" ||
    fail "no refusal: $(cat "$E2E_TMP/refused.out")"
[ $((SECONDS - start)) -ge 9 ] || fail "did not wait for the launcher"
[ "$(sha256sum "$INSTALL/Kestrovane")" = "$before" ] || fail "the program was changed"
kill -CONT "$second"
STOPPED=

note "an update that fails once the launcher is closed: undone, and the launcher comes back"
# The stopped launcher ends once it runs on (it had been asked to close): a fresh one runs here.
pkill_ours
wait_until 20 eval '[ -z "$(launcher_pids)" ]' || fail "the earlier launchers did not end"
start_app
second=$APP_PID
wait_for_window "$TITLE" >/dev/null
wait_until 20 channel_served || fail "the fresh launcher serves no channel"
# A byte flipped in the middle of the archive's data: its directory still reads well, so the
# run gets as far as unpacking.
archive=$(dirname "$SETUP")/UpdateFiles.zip
size=$(stat -c %s "$archive")
printf '\xff' | dd of="$archive" bs=1 seek=$((size / 2)) conv=notrunc status=none
rc=0
"$SETUP" --silent --update >"$E2E_TMP/failed.out" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "the damaged update ended with $rc: $(cat "$E2E_TMP/failed.out")"
grep -qx "Closing Kestrovane." "$E2E_TMP/failed.out" && grep -qx "Starting Kestrovane." \
    "$E2E_TMP/failed.out" || fail "not closed and started again: $(cat "$E2E_TMP/failed.out")"
[ "$(sha256sum "$INSTALL/Kestrovane")" = "$before" ] || fail "the failed update changed the program"
third_running() { [ -n "$(launcher_pids | grep -vx "$second")" ]; }
wait_until 20 third_running || fail "the launcher was not started again after the failed update"
note "all checks passed"
