#!/usr/bin/env bash
# A desktop entry with DBusActivatable=true and no Exec, started from the launcher: the launcher
# calls org.freedesktop.Application.Activate on the session bus (a private one here, with a fake
# application that records the call).
# Usage: launcher_dbus_activation.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
if [ -z "${KV_PRIVATE_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (scripts/deps.sh test)" >&2; exit 1; }
    exec env KV_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
BIN=$1 OUT=$3
TITLE="Kestrovane Version 1.1.31"
FAKE_PID=
trap 'rc=$?; set +e; [ -z "$FAKE_PID" ] || kill "$FAKE_PID"; (exit $rc); e2e_cleanup' EXIT

start_display
prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
RECORDED=$E2E_TMP/activated
"$OUT/kv_fake_dbus_app" org.kv.FakeApp "$RECORDED" &
FAKE_PID=$!
APPS=$E2E_TMP/home/.local/share/applications
mkdir -p "$APPS"
printf '[Desktop Entry]\nType=Application\nName=Fakeapp Viewer\nDBusActivatable=true\n' \
    >"$APPS/org.kv.FakeApp.desktop"

start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
focus_window "$win"
xdotool type --delay 30 fakeap
sleep 1 # the catalog is read off the window's thread
xdotool key Return
wait_until 20 grep -qx Activate "$RECORDED" 2>/dev/null ||
    fail "Activate was not called: $(log_text | tail -n3)"
log_has " - Info: Starting: Fakeapp Viewer" || fail "no \"Starting:\" line in the log"
echo "PASS"
