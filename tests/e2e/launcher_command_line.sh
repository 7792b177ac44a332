#!/usr/bin/env bash
# The launcher's command line on the real program: --help and --version answer on standard
# output with status 0, anything unknown gives the usage on standard error and status 2, none of
# them opens a window; without a display a clear line and status 2; --toggle starts the launcher
# when none runs, hides it when it is in front and brings it back when it is not.
# Usage: launcher_command_line.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1
TITLE="Kestrovane Version 1.1.31"

prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
run() { # run <args...>: status, stdout and stderr of a start without a display
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$E2E_TMP/home" QT_QPA_PLATFORM= "$E2E_APP" "$@" \
        >"$E2E_TMP/out" 2>"$E2E_TMP/err" && status=0 || status=$?
}

note "--help, --version and unknown arguments answer without a window (no display needed)"
run --help
[ "$status" -eq 0 ] && grep -q '^Usage: Kestrovane ' "$E2E_TMP/out" && [ ! -s "$E2E_TMP/err" ] ||
    fail "--help: status $status, out: $(cat "$E2E_TMP/out"), err: $(cat "$E2E_TMP/err")"
run --version
[ "$status" -eq 0 ] && [ "$(cat "$E2E_TMP/out")" = "Kestrovane 1.1.31" ] ||
    fail "--version: status $status, out: $(cat "$E2E_TMP/out")"
for wrong in --nosuch notes -platform; do
    run "$wrong"
    [ "$status" -eq 2 ] && grep -q '^Usage: Kestrovane ' "$E2E_TMP/err" && [ ! -s "$E2E_TMP/out" ] ||
        fail "$wrong: status $status, err: $(cat "$E2E_TMP/err")"
done
note "no display: one clear line and status 2"
run
[ "$status" -eq 2 ] &&
    [ "$(cat "$E2E_TMP/err")" = "Kestrovane needs a graphical desktop: no display found" ] ||
    fail "no display: status $status, err: $(cat "$E2E_TMP/err")"
[ ! -e "$E2E_APP_DIR/Kestrovane.log" ] || fail "a start without a display wrote the log"

start_display
note "--toggle: starts the launcher when none runs"
toggle() {
    HOME=$E2E_TMP/home XDG_RUNTIME_DIR=$E2E_TMP/runtime QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:strict_string_checks=0} \
        "$E2E_APP" --toggle 2>>"$E2E_TMP/app.err"
}
shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }
toggle &
APP_PID=$!
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
focus_window "$win"
note "--toggle again: the window in front steps aside; once more: it comes back"
timeout 10 bash -c "$(declare -f toggle); E2E_TMP='$E2E_TMP' E2E_APP='$E2E_APP' toggle" ||
    fail "the second --toggle did not return at once with status 0"
wait_until 10 eval '! shown' || fail "--toggle did not hide the window in front"
timeout 10 bash -c "$(declare -f toggle); E2E_TMP='$E2E_TMP' E2E_APP='$E2E_APP' toggle" ||
    fail "the third --toggle did not return at once with status 0"
wait_until 10 shown || fail "--toggle did not bring the window back"
echo "PASS"
