#!/usr/bin/env bash
# The launcher started from an empty folder and closed the way a window manager closes it: the
# settings file gets the window's geometry, the log its start and end lines; a second start
# applies the stored geometry and a second close writes the same values back.
# Usage: launcher_close.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 WM_CLOSE=$2
TITLE="Kestrovane Version 1.1.31"

start_display
prepare_app "$BIN"
SYS=$E2E_APP_DIR/Kestrovane.sys
# A clips file, so that the start shows no error box (which would block the close).
printf '[Commands]\r\nhello=text;Hello\r\n' >"$E2E_APP_DIR/Kestrovane.clip"

# geometry_of <window id>: "<left> <top> <width>"
geometry_of() {
    xdotool getwindowgeometry "$1" | awk '
        /Position:/ { split($2, p, ","); left = p[1]; top = p[2] }
        /Geometry:/ { split($2, g, "x"); width = g[1] }
        END { print left, top, width }'
}

close_and_wait() {
    "$WM_CLOSE" "$1" || fail "could not send WM_DELETE_WINDOW"
    wait_app_exit 30
    [ "$APP_RC" -eq 0 ] || fail "the program ended with status $APP_RC"
}

note "first start: no settings file, no log"
start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
read -r left top width <<<"$(geometry_of "$win")"
note "window at $left,$top, $width wide"
[ "$width" = 1000 ] || fail "first start: width $width, expected 1000"
[ "$left,$top" = "1,1" ] || fail "first start: position $left,$top, expected 1,1"
[ ! -e "$SYS" ] || fail "the settings file was written before the window closed"
close_and_wait "$win"

[ -f "$SYS" ] || fail "closing the window wrote no settings file"
[ "$(ini_value "$SYS" system width)" = 1000 ] || fail "settings width: $(ini_value "$SYS" system width)"
[ "$(ini_value "$SYS" system top)" = 1 ] || fail "settings top: $(ini_value "$SYS" system top)"
[ "$(ini_value "$SYS" system left)" = 1 ] || fail "settings left: $(ini_value "$SYS" system left)"

log=$(log_text)
# First run: no log file yet, so its first two lines are the "  :  " lines of the load failure.
first=$(sed -n 1p <<<"$log")
[[ $first == *"  :  *** Kestrovane program start ***" ]] || fail "first log line: $first"
[[ $(sed -n 2p <<<"$log") == *"  :  Error loading log file" ]] || fail "second log line"
[[ $(sed -n 3p <<<"$log") == *" - System: *** Kestrovane program start ***" ]] ||
    fail "third log line: $(sed -n 3p <<<"$log")"
[[ $(sed -n 4p <<<"$log") == *" - System: App Path: $E2E_APP_DIR/" ]] ||
    fail "App Path line: $(sed -n 4p <<<"$log")"
grep -qF " - Info: $TITLE" <<<"$log" || fail "no caption line in the log"
grep -qF " - Info: Kestrovane Size: Width:1000 Top:1 LeftL:1" <<<"$log" || fail "no size line"
[[ $(tail -n2 <<<"$log" | head -n1) == *" - Info: FormClose" ]] || fail "FormClose is not the line before the end"
[[ $(tail -n1 <<<"$log") == *" - System: *** Kestrovane program ended ***" ]] ||
    fail "last log line: $(tail -n1 <<<"$log")"
lines=$(wc -l <"$E2E_APP_DIR/Kestrovane.log")
[ "$(grep -c $'\r$' "$E2E_APP_DIR/Kestrovane.log")" -eq "$lines" ] || fail "log lines do not all end in CR LF"

note "second start: stored geometry applied, other settings kept"
printf '[system]\r\nwidth=900\r\ntop=20\r\nleft=30\r\n\r\n[mine]\r\nkeep=this\r\n' >"$SYS"
start_app
win=$(wait_for_window "$TITLE")
wait_log "Kestrovane Size: Width:900 Top:20 LeftL:30"
read -r left top width <<<"$(geometry_of "$win")"
[ "$left $top $width" = "30 20 900" ] || fail "second start: window at $left,$top, $width wide"
close_and_wait "$win"
[ "$(ini_value "$SYS" system width)/$(ini_value "$SYS" system top)/$(ini_value "$SYS" system left)" = 900/20/30 ] ||
    fail "geometry did not survive a round trip: $(tr -d '\r' <"$SYS" | tr '\n' ' ')"
[ "$(ini_value "$SYS" mine keep)" = this ] || fail "another section of the settings file was lost"
[ "$(log_text | grep -cF '*** Kestrovane program start ***')" -eq 3 ] || fail "the second run's start line is missing"
[[ $(log_text | tail -n1) == *" - System: *** Kestrovane program ended ***" ]] || fail "second run: last log line"

echo "PASS"
