#!/usr/bin/env bash
# The launcher as a native Wayland client, under a real compositor (weston's headless backend)
# without any X server, with the fake shortcut portal on a private session bus: its window is a
# Wayland toplevel, the hotkey goes through the portal, and Activated and a second start with
# --toggle and an activation token reach it. Weston's headless backend has no seat and no
# xdg-activation, so where the keyboard focus goes cannot be seen here (the X11 tests check it).
# Usage: launcher_wayland.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
if [ -z "${KV_PRIVATE_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (scripts/deps.sh test)" >&2; exit 1; }
    exec env KV_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
BIN=$1 OUT=$3
command -v weston >/dev/null || fail "weston is missing (scripts/deps.sh test)"
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q 'install ok installed' ||
    fail "Qt's Wayland platform is missing (qt6-wayland, scripts/deps.sh)"
FAKE_PID= WESTON_PID=
trap 'rc=$?; set +e; [ -z "$FAKE_PID" ] || kill "$FAKE_PID"; [ -z "$WESTON_PID" ] || kill "$WESTON_PID"; (exit $rc); e2e_cleanup' EXIT

prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
unset DISPLAY
export XDG_RUNTIME_DIR=$E2E_TMP/runtime WAYLAND_DISPLAY=kv-wayland-0
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --log="$E2E_TMP/weston.log" &
WESTON_PID=$!
wait_until 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"

CALLS=$E2E_TMP/calls
"$OUT/kv_fake_portal" "$CALLS" &
FAKE_PID=$!
wait_until 10 "$OUT/kv_fake_portal" --ping || fail "the fake portal did not take its name"

# The launcher's Wayland messages (WAYLAND_DEBUG) show what it asks of the compositor. Qt draws
# no window frame: the frame would load Mesa's EGL, whose leaks the sanitizer build cannot name.
WIRE=$E2E_TMP/wire
HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/.config XDG_DATA_HOME=$E2E_TMP/home/.local/share \
    XDG_STATE_HOME=$E2E_TMP/home/.local/state LC_ALL=C.UTF-8 LANGUAGE= WAYLAND_DEBUG=client \
    QT_WAYLAND_DISABLE_WINDOWDECORATION=1 \
    ASAN_OPTIONS=${ASAN_OPTIONS:-} "$E2E_APP" 2>"$WIRE" &
APP_PID=$!
wait_log "LoadClipsFromFile"
wait_until 10 grep -q 'xdg_toplevel@[0-9]*\.set_title("Kestrovane Version 1.1.31")' "$WIRE" ||
    fail "the window is no Wayland toplevel: $(grep -c . "$WIRE") lines on the wire"
wait_log "Hotkey Ctrl+Alt+K through the desktop shortcut portal: the desktop grants CTRL+ALT+k"
[ "$(tr '\n' '|' <"$CALLS")" = "Register org.example.kestrovane|CreateSession|BindShortcuts summon CTRL+ALT+k|" ] ||
    fail "the portal's calls were: $(tr '\n' '|' <"$CALLS")"
toplevels() { grep -c 'xdg_surface@[0-9]*\.get_toplevel' "$WIRE"; }
before=$(toplevels)

"$OUT/kv_fake_portal" --press portal-token-1 || fail "the fake portal could not send Activated"
# A second start with --toggle and its token hands over at once and ends with 0.
rc=0
HOME=$E2E_TMP/home XDG_ACTIVATION_TOKEN=toggle-token-2 timeout 10 "$E2E_APP" --toggle || rc=$?
[ "$rc" -eq 0 ] || fail "--toggle ended with status $rc"
sleep 1
app_running || fail "the launcher ended"
# Summoned while shown: the same window, no second toplevel.
[ "$(toplevels)" -eq "$before" ] || fail "summoning made another toplevel"
[ "$(log_text | grep -c ' - System: \*\*\* Kestrovane program start')" -eq 1 ] ||
    fail "the --toggle start ran a second launcher"
kill -TERM "$APP_PID"
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "the launcher ended with status $APP_RC: $(grep -v "^\[" "$WIRE" | tail -n 30)"
log_has "EndSession" || fail "the launcher did not end cleanly"
echo "PASS"
