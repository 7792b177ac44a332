#!/usr/bin/env bash
# The external actions and the clip editor of the real program, with a recording xdg-open first
# on PATH: "site" hands an address to the desktop's handler (and the window then steps aside until
# the hotkey) but refuses a bare word without calling it, a mistyped "run" opens nothing and says
# so, and a UTF-16 clips file saved without edits keeps its bytes and still answers its words.
# Usage: launcher_actions.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1
TITLE="Kestrovane Version 1.1.31"
WORD_TEXT='UTF-16 ✓ größer'

start_display
prepare_app "$BIN"

# The handler stand-in: records what it was asked to open, one line per call.
STUBS=$E2E_TMP/stubs OPENED=$E2E_TMP/opened
mkdir -p "$STUBS"
: >"$OPENED"
cat >"$STUBS/xdg-open" <<EOF2
#!/bin/sh
printf '%s\n' "\$*" >>'$OPENED'
EOF2
chmod +x "$STUBS/xdg-open"
export PATH=$STUBS:$PATH

CLIP=$E2E_APP_DIR/Kestrovane.clip
{
    printf '\xff\xfe'
    printf '; clips in UTF-16\r\n[Commands]\r\nnosite=site;nosuchword\r\ngoodsite=site;https://example.org/kv-e2e\r\ntypo=run;fierfox\r\nword=text;%s\r\n' \
        "$WORD_TEXT" | iconv -f UTF-8 -t UTF-16LE
} >"$CLIP"
cp "$CLIP" "$E2E_TMP/clip.before"

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
type_command() {
    xdotool type --delay 20 -- "$1"
    xdotool key Return
}
opened_count() { wc -l <"$OPENED"; }
# click <window> <x> <y>: a left click at a point of the window.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
focus_window "$win"

type_command nosite
wait_log " - Info: OpenWebsite: nosuchword"
type_command goodsite
wait_log " - Info: OpenWebsite: https://example.org/kv-e2e"
# The address reaches the handler: the stand-in is the one the program uses.
wait_until 20 grep -qxF "https://example.org/kv-e2e" "$OPENED" ||
    fail "the handler never got the address; it got: $(cat "$OPENED")"
# An address that opened puts the window out of the way; the hotkey brings it back.
shown() { xvfb_find_window name "^$TITLE\$" >/dev/null; }
wait_until 10 eval '! shown' || fail "the window stayed after the address opened"
xdotool key ctrl+alt+k
wait_until 10 shown || fail "the hotkey did not bring the window back"
focus_window "$win"
type_command typo
wait_log " - Info: RunExternalApplication: fierfox"
sleep 1
[ "$(opened_count)" -eq 1 ] || fail "the handler was called for more than the address: $(cat "$OPENED")"
grep -q nosuchword "$OPENED" && fail "the handler was called for \"nosuchword\""
grep -q fierfox "$OPENED" && fail "the handler was called for \"fierfox\""

# The clip editor: its button, then its save button, without any edit. The side panel is 80
# wide and the splitter handle 5, so the button bar starts at x = 85.
click "$win" $((85 + 84 + 11)) 19
click "$win" $((85 + 150 + 11)) 19
wait_log " - Info: SaveClipButtonClick"
wait_until 10 sh -c "[ \$(grep -c 'Info: LoadClipsFromFile' '$E2E_APP_DIR/Kestrovane.log') -ge 2 ]" ||
    fail "the editor did not reload after the save"
cmp -s "$CLIP" "$E2E_TMP/clip.before" || fail "the save changed the UTF-16 clips file: $(od -An -c "$CLIP" | head -5)"

# The text view's button brings the console back with the focus; it still finds the words.
click "$win" $((85 + 54 + 11)) 19
type_command word
wait_log " - Info: ShowTExtAndCopy: $WORD_TEXT"
wait_until 10 clipboard_is "$WORD_TEXT" || fail "clipboard after \"word\": \"$(clipboard || true)\""

# The console's answers, copied out through the clipboard.
click "$win" $((85 + 54 + 11)) 19
focus_window "$win"
xdotool key ctrl+a ctrl+c
wait_until 10 sh -c 'timeout 5 xclip -o -selection clipboard | grep -q "Failed to open: nosuchword"' ||
    fail "no \"Failed to open: nosuchword\" in the console: $(clipboard || true)"
console=$(clipboard; echo .)
console=${console%.}
want=$(printf 'nosite\nFailed to open: nosuchword\ngoodsite\nOpening: https://example.org/kv-e2e\ntypo\nFailed to run: fierfox (no such program, file, folder or address)\nword\n%s\n' \
    "$WORD_TEXT"; echo .)
[[ $console == *"${want%.}" ]] || fail "console text:
$console"

xdotool key ctrl+End
type_command exit
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "the program ended with status $APP_RC"
[ "$(opened_count)" -eq 1 ] || fail "the handler was called again: $(cat "$OPENED")"
echo "PASS"
