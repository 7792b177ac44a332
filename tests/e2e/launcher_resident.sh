#!/usr/bin/env bash
# The launcher as a resident program: a second launcher in another folder runs beside it (and
# finds the hotkey taken), a second start of the first one hands over (the first comes to the
# front) and ends with 0 writing nothing, the hotkey brings the first back from behind the other
# window so that typed words answer there, Tab completes a clips key, and a launcher killed
# outright does not block the next start.
# Usage: launcher_resident.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1
TITLE="Kestrovane Version 1.1.31"
OTHER_PID=

stop_other() {
    [ -n "$OTHER_PID" ] || return 0
    kill "$OTHER_PID" 2>/dev/null
    wait "$OTHER_PID" 2>/dev/null
}
trap 'rc=$?; set +e; stop_other; (exit $rc); e2e_cleanup' EXIT

start_display
prepare_app "$BIN"
printf '[Commands]\r\nkvnote=text;resident note\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
OTHER_DIR=$E2E_TMP/other
mkdir -p "$OTHER_DIR"
cp "$BIN" "$OTHER_DIR/"
printf '[Commands]\r\n' >"$OTHER_DIR/Kestrovane.clip"

# The same environment as start_app, for the other launcher and the second start.
asan=${ASAN_OPTIONS:-}
[ -z "$asan" ] || asan=$asan:strict_string_checks=0
RUN_ENV=(HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
    XDG_RUNTIME_DIR="$E2E_TMP/runtime" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANGUAGE=
    ASAN_OPTIONS="$asan" DBUS_SESSION_BUS_ADDRESS=)
windows() { xvfb_windows name "^$TITLE\$" | sort; }
focused() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
# The top-most of our windows (xwininfo lists the root's children from the top).
on_top() {
    [ "$(xwininfo -root -children | grep -F "\"$TITLE\"" | head -n1 | awk '{print $1}')" = \
        "$(printf '0x%x' "$1")" ]
}
put_other_in_front() {
    xdotool windowraise "$win_other"
    xdotool windowfocus "$win_other"
    wait_until 10 focused "$win_other" || fail "the other launcher did not take the focus"
    wait_until 10 on_top "$win_other" || fail "the other launcher is not on top"
}
other_log() { tr -d '\r' <"$OTHER_DIR/Kestrovane.log"; }

start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
lock=$(ls "$E2E_TMP/runtime"/Kestrovane-*.lock) || fail "no lock file in the runtime folder"

# Another install beside it: its own window and files; the hotkey is ours already.
env "${RUN_ENV[@]}" "$OTHER_DIR/Kestrovane" 2>>"$E2E_TMP/app.err" &
OTHER_PID=$!
wait_until 30 eval '[ "$(windows | wc -l)" -eq 2 ]' ||
    fail "the launcher of the other folder did not show its window"
win_other=$(windows | grep -vx "$win")
wait_until 20 sh -c "tr -d '\r' <'$OTHER_DIR/Kestrovane.log' | grep -q LoadClipsFromFile" ||
    fail "the other launcher did not start"
other_log | grep -qF " - Error: Hotkey Ctrl+Alt+K is taken by another program" ||
    fail "the other launcher did not log the taken hotkey"
[ "$(other_log | grep -c "Hotkey")" -eq 1 ] || fail "more than one hotkey line: $(other_log)"
[ "$(log_text | grep -c Hotkey)" -eq 1 ] && log_has " - Info: Hotkey Ctrl+Alt+K through the X11 grab" ||
    fail "the first launcher did not log its way: $(log_text | grep Hotkey)"

# A second start of the first launcher, with the other one in front, started by the desktop
# with a startup ID: the running launcher's window takes it over.
put_other_in_front
cp "$E2E_APP_DIR/Kestrovane.log" "$E2E_TMP/log.before"
rc=0
env "${RUN_ENV[@]}" DESKTOP_STARTUP_ID=kv-e2e-start-7 "$E2E_APP" 2>>"$E2E_TMP/app.err" || rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with status $rc"
wait_until 10 focused "$win" || fail "the first launcher did not take the focus on the hand-over"
wait_until 10 eval '[ "$(xprop -id "$win" _NET_STARTUP_ID)" = "_NET_STARTUP_ID(UTF8_STRING) = \"kv-e2e-start-7\"" ]' ||
    fail "the second start's startup ID did not reach the window: $(xprop -id "$win" _NET_STARTUP_ID)"
wait_until 10 on_top "$win" || fail "the first launcher did not come to the front"
app_running || fail "the first launcher ended"
[ "$(windows | wc -l)" -eq 2 ] || fail "the second start left a window"
cmp -s "$E2E_APP_DIR/Kestrovane.log" "$E2E_TMP/log.before" || fail "the second start wrote the log"
[ -e "$E2E_APP_DIR/Kestrovane.sys" ] && fail "the second start wrote a settings file"

# The hotkey from behind the other window, then typing answers in our console.
put_other_in_front
xdotool key ctrl+alt+k
wait_until 10 focused "$win" || fail "the hotkey did not bring the launcher to the focus"
wait_until 10 on_top "$win" || fail "the hotkey did not bring the launcher to the front"
xdotool type --delay 20 hi
xdotool key Return
wait_log " - Info: ExecuteCommand: hi"
other_log | grep -qF "ExecuteCommand" && fail "the other launcher got the typed word"

# Tab completes a clips key; Enter runs it.
xdotool type --delay 20 kvn
xdotool key Tab Return
wait_log " - Info: ShowTExtAndCopy: resident note"

# Killed outright: its lock file and socket stay, and do not block the next start.
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
[ -e "$lock" ] || fail "no lock file was left behind"
start_app
wait_until 30 eval '[ "$(windows | wc -l)" -eq 2 ]' ||
    fail "the launcher did not start again after it was killed"
wait_until 20 sh -c "[ \$(tr -d '\r' <'$E2E_APP_DIR/Kestrovane.log' | grep -c LoadClipsFromFile) -eq 2 ]" ||
    fail "the launcher did not start again after it was killed"
log_text | tail -n 12 | grep -qF " - Error: Hotkey" && fail "the hotkey was not free after the kill"
log_text | tail -n 12 | grep -qF " - Info: Hotkey Ctrl+Alt+K through the X11 grab" ||
    fail "the launcher started after the kill did not take the X11 grab"
win=$(windows | grep -vx "$win_other")
focus_window "$win"
xdotool key ctrl+End
xdotool type --delay 20 exit
xdotool key Return
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "the program ended with status $APP_RC"
[ -e "$lock" ] && fail "the lock file stayed after exit"

echo "PASS"
