#!/usr/bin/env bash
# The hotkey through the desktop's shortcut portal, against a fake portal on a private session
# bus: the calls and their order, the trigger asked for in the portal's syntax, Activated
# bringing the window up, a refused bind, a trigger the desktop chose or changed, no portal at
# all, and an X11 session where another program holds the combination. WAYLAND_DISPLAY names no
# compositor: it marks the session as a Wayland one, so that the launcher (on the test's X
# server, as through XWayland) asks the portal first.
# Usage: launcher_portal.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
if [ -z "${KV_PRIVATE_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (scripts/deps.sh test)" >&2; exit 1; }
    exec env KV_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
BIN=$1 OUT=$3
TITLE="Kestrovane Version 1.1.31"
FAKE_PID= OTHER_PID=
trap 'rc=$?; set +e; [ -z "$FAKE_PID" ] || kill "$FAKE_PID"; [ -z "$OTHER_PID" ] || kill "$OTHER_PID"; (exit $rc); e2e_cleanup' EXIT
export WAYLAND_DISPLAY=kv-no-compositor

start_display
prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
CALLS=$E2E_TMP/calls
HINT="; bind \"$E2E_APP --toggle\" to a key in the desktop's keyboard settings instead"

shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }

# portal [options]: a fresh fake portal (none when called as "portal none").
portal() {
    if [ -n "$FAKE_PID" ]; then
        kill "$FAKE_PID"
        wait "$FAKE_PID" 2>/dev/null || true
        FAKE_PID=
    fi
    rm -f "$CALLS"
    [ "${1:-}" = none ] && return
    "$OUT/kv_fake_portal" "$CALLS" "$@" &
    FAKE_PID=$!
    wait_until 10 dbus_name_owned || fail "the fake portal did not take its name"
}
dbus_name_owned() { "$OUT/kv_fake_portal" --ping 2>/dev/null; }
# run_launcher: a fresh log, the launcher started, its window up.
run_launcher() {
    rm -f "$E2E_APP_DIR/Kestrovane.log"
    start_app
    win=$(wait_for_window "$TITLE")
    wait_log "LoadClipsFromFile"
}
end_launcher() {
    kill -TERM "$APP_PID"
    wait_app_exit 30
}
calls() { tr '\n' '|' <"$CALLS" 2>/dev/null; }

note "portal with the registry: Register, CreateSession, BindShortcuts in this order"
portal
run_launcher
wait_log "Hotkey Ctrl+Alt+K through the desktop shortcut portal"
[ "$(calls)" = "Register org.example.kestrovane|CreateSession|BindShortcuts summon CTRL+ALT+k|" ] ||
    fail "the portal's calls were: $(calls)"
log_has " - Info: Hotkey Ctrl+Alt+K: asking the desktop shortcut portal" ||
    fail "no line for the asking: $(log_text | grep Hotkey)"
log_has " - Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the desktop grants CTRL+ALT+k (asked for CTRL+ALT+k)" ||
    fail "the granted trigger is not logged: $(log_text | grep Hotkey)"

note "Activated brings the hidden window up with the focus, as the X11 hotkey does"
focus_window "$win"
xdotool key Escape
wait_until 10 eval '! shown' || fail "Escape did not hide the window with the portal's shortcut"
"$OUT/kv_fake_portal" --press || fail "the fake portal could not send Activated"
wait_until 10 shown || fail "Activated did not bring the window back"
wait_until 10 focused || fail "the window came back without the focus"
xdotool type --delay 20 hi
xdotool key Return
wait_log "ExecuteCommand: hi"

note "the user gives the shortcut another trigger in the desktop's settings"
"$OUT/kv_fake_portal" --change "Meta+Space" || fail "the fake portal could not send ShortcutsChanged"
wait_log "Hotkey Ctrl+Alt+K through the desktop shortcut portal: the desktop changed its trigger to Meta+Space"
end_launcher

note "no registry, and the desktop chooses another trigger"
portal --no-registry --grant "Ctrl+Shift+K"
run_launcher
wait_log "the desktop grants Ctrl+Shift+K (asked for CTRL+ALT+k)"
[ "$(calls)" = "CreateSession|BindShortcuts summon CTRL+ALT+k|" ] ||
    fail "without the registry the portal's calls were: $(calls)"
end_launcher

note "the desktop refuses the shortcut: the log says so, with the hint for --toggle"
portal --refuse-bind
printf '[system]\r\nhotkey=Meta+Shift+F12\r\n' >"$E2E_APP_DIR/Kestrovane.sys"
run_launcher
wait_until 20 log_has " - Error: Hotkey Meta+Shift+F12 is off: the desktop refused the shortcut$HINT" ||
    fail "the refusal is not logged: $(log_text | grep Hotkey)"
grep -qx "BindShortcuts summon SHIFT+LOGO+F12" "$CALLS" || fail "the trigger asked for: $(calls)"
# Without a hotkey Escape leaves the window where it is.
focus_window "$win"
xdotool key Escape
sleep 0.5
shown || fail "Escape hid the window though it has no hotkey"
end_launcher
rm -f "$E2E_APP_DIR/Kestrovane.sys"

note "no portal on the bus, or one without global shortcuts: the X11 grab, with the reason and the hint"
for kind in none --no-shortcuts; do
    portal "$kind"
    run_launcher
    case $kind in
        none) reason="the session bus has no desktop portal" ;;
        *) reason="the desktop portal offers no global shortcuts" ;;
    esac
    wait_until 20 log_has " - Info: Hotkey Ctrl+Alt+K through the X11 grab; $reason" ||
        fail "$kind: no line for the way taken: $(log_text | grep Hotkey)"
    log_text | grep -F "Hotkey Ctrl+Alt+K through the X11 grab" | grep -qF "the grab sees the keys only while a window of an X11 program has the focus$HINT" ||
        fail "$kind: the limit or the hint is missing: $(log_text | grep Hotkey)"
    end_launcher
done
note "X11 with the combination held by another program: the portal's shortcut instead"
unset WAYLAND_DISPLAY
portal
OTHER_DIR=$E2E_TMP/other
mkdir -p "$OTHER_DIR"
cp "$E2E_APP" "$OTHER_DIR/"
printf '[Commands]\r\n' >"$OTHER_DIR/Kestrovane.clip"
# The other launcher sees no bus: it holds the X11 grab alone.
HOME=$E2E_TMP/home XDG_RUNTIME_DIR=$E2E_TMP/runtime QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    DBUS_SESSION_BUS_ADDRESS= ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:strict_string_checks=0} \
    "$OTHER_DIR/Kestrovane" 2>>"$E2E_TMP/app.err" &
OTHER_PID=$!
wait_until 30 sh -c "tr -d '\r' <'$OTHER_DIR/Kestrovane.log' | grep -qF 'Hotkey Ctrl+Alt+K through the X11 grab'" ||
    fail "the other launcher did not take the X11 grab"
run_launcher
wait_until 20 log_has " - Info: Hotkey Ctrl+Alt+K through the desktop shortcut portal: the desktop grants CTRL+ALT+k" ||
    fail "with the grab taken the portal was not used: $(log_text | grep Hotkey)"
[ "$(calls)" = "Register org.example.kestrovane|CreateSession|BindShortcuts summon CTRL+ALT+k|" ] ||
    fail "with the grab taken the portal's calls were: $(calls)"
end_launcher
kill -TERM "$OTHER_PID"
wait "$OTHER_PID" 2>/dev/null || true
OTHER_PID=
echo "PASS"
