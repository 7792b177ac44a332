#!/usr/bin/env bash
# The launcher under a window manager (Openbox) on the usual X keyboard map, where Meta_L shares
# Mod1 with Alt: the stored geometry comes back exactly on every start (the frame does not make
# the window creep), a first start shows the whole frame, a position off every screen or values
# at the ends of 32 bits come back onto the screen, Meta+F12 is the Super key (Alt+F12 does
# nothing), Escape hides the window that the hotkey brings back, and five summons change nothing
# the user did (place, size, one greeting); Backspace at the start of a fresh line does nothing.
# Usage: launcher_wm.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 WM_CLOSE=$2
TITLE="Kestrovane Version 1.1.31"
WM_PID=

stop_wm() {
    [ -n "$WM_PID" ] || return 0
    kill "$WM_PID" 2>/dev/null
    wait "$WM_PID" 2>/dev/null
}
trap 'rc=$?; set +e; stop_wm; (exit $rc); e2e_cleanup' EXIT

start_display
command -v openbox >/dev/null || fail "openbox is missing (scripts/deps.sh test)"
openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
WM_PID=$!
wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "the window manager did not start"

prepare_app "$BIN"
SYS=$E2E_APP_DIR/Kestrovane.sys
printf '[Commands]\r\nhello=text;Hello\r\n' >"$E2E_APP_DIR/Kestrovane.clip"

# shown: the launcher's window is on the screen.
shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }
# inside <window id>: "<left> <top>" of the window's inside, in root coordinates.
inside() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        END { print x, y }'
}
run_once() {
    start_app
    win=$(wait_for_window "$TITLE")
    wait_log "LoadClipsFromFile"
    # The manager places the frame first; give it the moment.
    sleep 0.5
}
close_and_wait() {
    "$WM_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
    wait_app_exit 30
    [ "$APP_RC" -eq 0 ] || fail "the program ended with status $APP_RC"
}

# frame_top <window id>: the top of the window's frame (its inside less the frame's top extent).
frame_top() {
    local extents top
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    top=$(inside "$1" | awk '{print $2}')
    echo $((top - $(echo "$extents" | cut -d, -f3)))
}

note "first start: the whole frame, title bar included, is on the screen"
rm -f "$SYS"
run_once
[ "$(frame_top "$win")" -ge 0 ] || fail "the frame's top is off the screen at $(frame_top "$win")"
close_and_wait

note "values at the ends of 32 bits: on the screen, no wider than it"
printf '[system]\r\nwidth=2147483647\r\ntop=-2147483648\r\nleft=2147483647\r\n' >"$SYS"
run_once
read -r left top <<<"$(inside "$win")"
width=$(xwininfo -id "$win" | awk '/Width:/ { print $2 }')
[ "$left" -ge 0 ] && [ "$left" -lt 1280 ] && [ "$top" -ge 0 ] && [ "$top" -lt 1024 ] ||
    fail "the window is off the screen at $left,$top"
[ "$width" -le 1280 ] || fail "the window is $width pixels wide on a screen of 1280"
close_and_wait

note "geometry: stored values come back exactly, start after start"
printf '[system]\r\nwidth=700\r\ntop=100\r\nleft=120\r\nhotkey=Meta+F12\r\n' >"$SYS"
for round in 1 2 3; do
    run_once
    read -r left top <<<"$(inside "$win")"
    [ "$left,$top" = "120,100" ] || fail "start $round: the window is at $left,$top, not 120,100"
    close_and_wait
    [ "$(ini_value "$SYS" system top)" = 100 ] || fail "start $round: top stored as $(ini_value "$SYS" system top)"
    [ "$(ini_value "$SYS" system left)" = 120 ] || fail "start $round: left stored as $(ini_value "$SYS" system left)"
    [ "$(ini_value "$SYS" system width)" = 700 ] || fail "start $round: width stored as $(ini_value "$SYS" system width)"
done

note "a position off every screen comes back onto the screen"
printf '[system]\r\nwidth=700\r\ntop=-3000\r\nleft=-5000\r\nhotkey=Meta+F12\r\n' >"$SYS"
run_once
read -r left top <<<"$(inside "$win")"
[ "$left" -ge 0 ] && [ "$left" -lt 1280 ] && [ "$top" -ge 0 ] && [ "$top" -lt 1024 ] ||
    fail "the window stayed off the screen at $left,$top"

note "Meta is the Super key, also where Meta_L sits on Mod1 with Alt"
xmodmap -pm | grep -E '^mod1 .*Meta_L' >/dev/null || fail "Meta_L is not on Mod1 in this keyboard map"
{ log_has " - Info: Hotkey Ctrl+Alt+K through the X11 grab" && ! log_has " - Error: Hotkey"; } ||
    fail "the hotkey was not registered: $(log_text | grep Hotkey)"
focus_window "$win"
xdotool key Escape
wait_until 10 eval '! shown' ||
    fail "Escape did not hide the window although a hotkey is registered"
xdotool key alt+F12
sleep 0.5
shown && fail "Alt+F12 brought the window back"
xdotool key super+F12
wait_until 10 shown ||
    fail "Super+F12 did not bring the window back"
close_and_wait

note "five summons: the place and size the user gave stay, one greeting, typing goes on"
run_once
greetings=$(log_text | grep -c -- " - Info: $TITLE\$")
xdotool windowsize "$win" 640 420
xdotool windowmove "$win" 200 150
sleep 0.5
before=$(inside "$win")
size=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
for round in 1 2 3 4 5; do
    focus_window "$win"
    xdotool key Escape
    wait_until 10 eval '! shown' || fail "summon $round: Escape did not hide the window"
    xdotool key super+F12
    wait_until 10 shown || fail "summon $round: the hotkey did not bring the window back"
done
sleep 0.5
[ "$(inside "$win")" = "$before" ] || fail "the window moved from $before to $(inside "$win")"
[ "$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = "$size" ] ||
    fail "the window's size changed from $size"
[ "$(log_text | grep -c -- " - Info: $TITLE\$")" -eq "$greetings" ] || fail "the start-up work ran again"
note "Backspace at the start of a fresh line leaves the reply above as it is"
xdotool type --delay 20 hello
xdotool key Return
wait_log "ExecuteCommand: hello"
hellos=$(log_text | grep -c -- " - Info: ExecuteCommand: hello\$")
xdotool key BackSpace BackSpace
xdotool type --delay 20 hello
xdotool key Return
wait_until 10 eval '[ "$(log_text | grep -c -- " - Info: ExecuteCommand: hello\$")" -eq $((hellos + 1)) ]' ||
    fail "the second hello did not run as typed: $(log_text | grep ExecuteCommand | tail -n1)"
close_and_wait

note "without a modifier that holds Super, Meta+F12 is logged as impossible"
xmodmap -e 'clear mod4'
run_once
log_has " - Error: Hotkey Meta+F12 has no key on this keyboard" ||
    fail "no log line for a hotkey this keyboard cannot give: $(log_text | grep Hotkey)"
# Without a hotkey Escape leaves the window where it is.
focus_window "$win"
xdotool key Escape
sleep 0.5
shown || fail "Escape hid the window without a hotkey"
close_and_wait

echo "PASS"
