#!/usr/bin/env bash
# No key lost: typed as soon as the window shows at start, the command runs whole; and on a
# summon, with 100,000 clips the launcher hides, another program takes the
# focus, and a word and Enter typed at once after the hotkey all reach the launcher's console
# (the command runs) and none reaches the other program; on bare X and under Openbox.
# Usage: launcher_summon_keys.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 RECORDER=$3/kv_key_recorder
TITLE="Kestrovane Version 1.1.31"
WM_PID= REC_PID=
stop_others() {
    for pid in $REC_PID $WM_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap 'rc=$?; set +e; stop_others; (exit $rc); e2e_cleanup' EXIT
[ -x "$RECORDER" ] || fail "the key recorder is missing: $RECORDER"

start_display
prepare_app "$BIN"
{
    printf '[Commands]\r\n'
    seq 1 100000 | sed 's/.*/clip&=text;clip number &\r/'
    printf 'kvprobe=text;probe answered\r\n'
} >"$E2E_APP_DIR/Kestrovane.clip"
printf '[system]\r\nhotkey=Ctrl+Alt+K\r\nwidth=700\r\ntop=100\r\nleft=100\r\n' >"$E2E_APP_DIR/Kestrovane.sys"

shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }
RECORDED=$E2E_TMP/recorded
note "at start: typing as soon as the window shows, while the clips are being loaded"
start_app
win=$(wait_for_window "$TITLE" 60)
xdotool type --delay 0 kvprobe
xdotool key Return
wait_log "LoadClipsFromFile"
wait_until 20 log_has " - Info: ExecuteCommand: kvprobe" ||
    fail "at start: the command typed early did not run whole: $(log_text | grep ExecuteCommand | tail -n2)"
# As start_app runs the launcher: Qt's X11 plugin trips strict_string_checks in a sanitizer build.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:strict_string_checks=0} QT_QPA_PLATFORM=xcb \
    "$RECORDER" "$RECORDED" 2>>"$E2E_TMP/app.err" &
REC_PID=$!
rec=$(xvfb_wait_window 30 name '^kv key recorder$') || fail "the key recorder did not show"

round() {
    local what=$1 count
    focus_window "$win"
    xdotool key Escape
    wait_until 10 eval '! shown' || fail "$what: Escape did not hide the launcher"
    focus_window "$rec"
    : >"$RECORDED"
    count=$(log_text | grep -c -- " - Info: ExecuteCommand: kvprobe\$" || true)
    # The hotkey and the typing without a pause, as a quick user does.
    xdotool key ctrl+alt+k type --delay 0 kvprobe
    xdotool key Return
    wait_until 20 eval '[ "$(log_text | grep -c -- " - Info: ExecuteCommand: kvprobe\$")" -gt "$count" ]' ||
        fail "$what: the command did not run in the launcher: $(log_text | grep ExecuteCommand | tail -n2)"
    [ ! -s "$RECORDED" ] || fail "$what: the other program got \"$(cat "$RECORDED")\""
}

note "bare X: typing right after the hotkey"
round "bare X"

note "Openbox: typing right after the hotkey"
command -v openbox >/dev/null || fail "openbox is missing (scripts/deps.sh test)"
openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
WM_PID=$!
wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "the window manager did not start"
sleep 1
round "Openbox"
echo "PASS"
