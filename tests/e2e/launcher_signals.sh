#!/usr/bin/env bash
# The launcher ended by the system: SIGTERM, SIGINT and SIGHUP end it as its close button does
# (status 0, settings saved, end line written, lock and socket gone), also while it is hidden;
# unsaved clip-editor text is kept in Kestrovane.clip.unsaved, which the next start mentions.
# Usage: launcher_signals.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1
TITLE="Kestrovane Version 1.1.31"

start_display
prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
SYS=$E2E_APP_DIR/Kestrovane.sys
shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }

for sig in TERM INT HUP; do
    note "SIG$sig"
    rm -f "$SYS" "$E2E_APP_DIR/Kestrovane.clip.unsaved"
    start_app
    win=$(wait_for_window "$TITLE")
    wait_log "LoadClipsFromFile"
    focus_window "$win"
    if [ "$sig" = TERM ]; then
        # The clip editor's button (the side panel is 80 wide, the splitter handle 5), then text.
        xdotool mousemove --window "$win" $((85 + 84 + 11)) 19 click 1
        sleep 0.3
        xdotool type --delay 10 "kept words "
    elif [ "$sig" = HUP ]; then
        xdotool key Escape # hidden, as a resident launcher mostly is
        wait_until 10 eval '! shown' || fail "Escape did not hide the window"
    fi
    ends=$(log_text | grep -c -- " - System: \*\*\* Kestrovane program ended \*\*\*" || true)
    kill -"$sig" "$APP_PID"
    wait_app_exit 30
    [ "$APP_RC" -eq 0 ] || fail "SIG$sig: the program ended with status $APP_RC"
    [ -n "$(ini_value "$SYS" system top)" ] || fail "SIG$sig: the settings were not saved"
    [ "$(log_text | grep -c -- " - System: \*\*\* Kestrovane program ended \*\*\*")" -gt "$ends" ] ||
        fail "SIG$sig: no end line in the log"
    left=$(ls -A "$E2E_TMP/runtime")
    [ -z "$left" ] || fail "SIG$sig: left in the runtime folder: $left"
    if [ "$sig" = TERM ]; then
        grep -q "kept words" "$E2E_APP_DIR/Kestrovane.clip.unsaved" 2>/dev/null ||
            fail "the unsaved editor text was not kept"
        grep -q "kept words" "$E2E_APP_DIR/Kestrovane.clip" && fail "the clips file was changed"
        note "the next start says where the unsaved text is"
        start_app
        wait_for_window "$TITLE" >/dev/null
        wait_log "Unsaved clip editor text of an earlier run is in $E2E_APP_DIR/Kestrovane.clip.unsaved"
        kill -TERM "$APP_PID"
        wait_app_exit 30
    fi
done
echo "PASS"
