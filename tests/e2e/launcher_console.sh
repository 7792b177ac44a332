#!/usr/bin/env bash
# The console typed at like a user: "hi", "me", a "text" entry of the clips file and "list",
# each answered in the console, the log and (for "me" and "text") on the clipboard, which the
# running launcher serves; "exit" then ends the program without touching the settings file.
# Usage: launcher_console.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 OUT=$3
TITLE="Kestrovane Version 1.1.31"
TEXT_ENTRY='Clip text from the console test: ünïcödé ✓ "quoted" $HOME'

start_display
prepare_app "$BIN"
SYS=$E2E_APP_DIR/Kestrovane.sys
cat >"$E2E_APP_DIR/Kestrovane.clip" <<EOF
; clips for the console test
[Commands]
kvtext=text;$TEXT_ENTRY
[Other]
otherkey=run;/bin/true
EOF
printf '[system]\r\nwidth=1000\r\ntop=0\r\nleft=0\r\n' >"$SYS"
cp "$SYS" "$E2E_TMP/sys.before"

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }

# type_command <text>: types a line and presses Enter.
type_command() {
    xdotool type --delay 20 -- "$1"
    xdotool key Return
}

start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
focus_window "$win"

type_command hi
wait_log " - Info: ExecuteCommand: hi"

# The launcher runs with LC_ALL=C.UTF-8, whose short date format is "d MMM yyyy".
today() { LC_ALL=C date '+%-d %b %Y'; }
date_before=$(today)
type_command me
wait_log " - Info: ExecuteCommand: me"
date_after=$(today)
wait_until 10 clipboard_is "Pelag Norrin $date_before" || wait_until 1 clipboard_is "Pelag Norrin $date_after" ||
    fail "clipboard after \"me\": \"$(clipboard || true)\""

type_command kvtext
wait_log " - Info: ShowTExtAndCopy: $TEXT_ENTRY"
# Byte for byte: no line break added.
wait_until 10 clipboard_is "$TEXT_ENTRY" || fail "clipboard after the text entry: \"$(clipboard || true)\""
[ "$(clipboard | od -An -tx1 | tr -d ' \n')" = "$(printf '%s' "$TEXT_ENTRY" | od -An -tx1 | tr -d ' \n')" ] ||
    fail "the clipboard holds other bytes than the entry"

type_command list
wait_log " - Info: LoadIniKeysToMemo"
sleep 0.3
screenshot "$win" "$OUT"

# The whole console, copied out through the clipboard.
xdotool key ctrl+a ctrl+c
wait_until 10 sh -c 'timeout 5 xclip -o -selection clipboard | grep -q "This are your external commands:"' ||
    fail "could not copy the console text"
console=$(clipboard; echo .) # keeps the line breaks at the end
console=${console%.}
# What the four commands appended, from the fresh line after the greeting to the end.
suffix() {
    printf '\nhi\nHello there!\nme\nPelag Norrin %s\nkvtext\n%s\nlist\n\n%s\nkvtext\notherkey\n\n' \
        "$1" "$TEXT_ENTRY" "This are your external commands:"
}
want1=$(suffix "$date_before"; echo .)
want2=$(suffix "$date_after"; echo .)
[[ $console == *"${want1%.}" ]] || [[ $console == *"${want2%.}" ]] ||
    fail "console text:
$console"
[[ $(printf '%s\n' "$console" | sed -n 1p) == "Hello "* ]] || fail "no greeting line in the console"
[[ $(printf '%s\n' "$console" | sed -n 3p) == "Welcome to $TITLE> " ]] || fail "no welcome line in the console"

# The caret back to the end (and the selection gone) before the last command.
xdotool key ctrl+End
type_command exit
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "the program ended with status $APP_RC"

log=$(log_text)
for line in "ExecuteCommand: hi" "ExecuteCommand: me" "ExecuteCommand: kvtext" \
    "RunExternalCommand: kvtext" \
    "The External Command found: External Command Type: text External Command To Run: $TEXT_ENTRY" \
    "ShowTExtAndCopy: $TEXT_ENTRY" "ExecuteCommand: list" "LoadIniKeysToMemo" "ExecuteCommand: exit"; do
    grep -qF -- " - Info: $line" <<<"$log" || fail "no log line \"$line\""
done
grep -qF " - Info: FormClose" <<<"$log" && fail "\"exit\" ran the close handling"
[[ $(tail -n1 <<<"$log") == *" - System: *** Kestrovane program ended ***" ]] ||
    fail "last log line: $(tail -n1 <<<"$log")"
cmp -s "$SYS" "$E2E_TMP/sys.before" || fail "\"exit\" changed the settings file"

echo "PASS"
