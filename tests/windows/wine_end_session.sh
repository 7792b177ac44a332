#!/usr/bin/env bash
# The launcher at the end of a Windows session, under Wine: wineboot --end-session sends its
# window WM_QUERYENDSESSION and WM_ENDSESSION, as Windows does at log-off. The launcher ends as its
# close button does (settings saved, end line written) without asking anything, and unsaved
# clip-editor text is kept in Kestrovane.clip.unsaved, which the next start mentions.
# Usage: wine_end_session.sh <dist folder> <wine loader> <wineserver>
DIST=$1 WINE=$2 WINESERVER=$3
source "$(dirname "$0")/winelib.sh"
TITLE="Kestrovane Version 1.1.31"

start_display
wine_boot
E2E_APP_DIR=$E2E_TMP/app
mkdir -p "$E2E_APP_DIR"
unzip -q -o "$DIST/SetupFiles.zip" Kestrovane.exe -d "$E2E_APP_DIR" || fail "no Kestrovane.exe in the payload"
E2E_APP=$E2E_APP_DIR/Kestrovane.exe
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"

note "the launcher with unsaved text in its clip editor"
wine_start "$E2E_APP" "$E2E_TMP"
win=$(wait_for_window "$TITLE" 90)
wait_log "LoadClipsFromFile"
focus_window "$win"
# The clip editor's button (the side panel is 80 wide, the splitter handle 5), then text.
xdotool mousemove --window "$win" $((85 + 84 + 11)) 19 click 1
sleep 0.5
xdotool type --delay 20 "kept words "
sleep 0.5

note "the session ends"
"$WINE" wineboot --end-session >/dev/null 2>&1 || true
wait_app_exit 30
log_has " - Info: EndSession" || fail "no EndSession in the log: $(log_text | tail -3)"
[[ $(log_text | tail -n1) == *" - System: *** Kestrovane program ended ***" ]] ||
    fail "last log line: $(log_text | tail -n1)"
[ -n "$(ini_value "$E2E_APP_DIR/Kestrovane.sys" system top)" ] || fail "the settings were not saved"
iconv -f UTF-8 -t UTF-8 "$E2E_APP_DIR/Kestrovane.clip.unsaved" 2>/dev/null | grep -q "kept words" ||
    fail "the unsaved editor text was not kept"
grep -q "kept words" "$E2E_APP_DIR/Kestrovane.clip" && fail "the clips file was changed"

note "the next start says where the unsaved text is"
wine_start "$E2E_APP" "$E2E_TMP"
wait_for_window "$TITLE" 90 >/dev/null
wait_log "Unsaved clip editor text of an earlier run is in "
"$WINE" wineboot --end-session >/dev/null 2>&1 || true
wait_app_exit 30
note "all checks passed"
