#!/usr/bin/env bash
# Installed programs on the real launcher: a desktop entry in the user's applications folder,
# whose program records the arguments it gets. Typing its name's first letters shows the rest
# greyed (a screenshot is kept with the test's output); Enter writes the whole name, says
# "Starting: ..." and starts it with the arguments of its Exec line, field codes handled.
# Usage: launcher_programs.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 OUT=$3
TITLE="Kestrovane Version 1.1.31"

start_display
prepare_app "$BIN"
printf '[Commands]\r\n' >"$E2E_APP_DIR/Kestrovane.clip"
APPS=$E2E_TMP/home/.local/share/applications
RECORDED=$E2E_TMP/recorded
mkdir -p "$APPS" "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/kv-fixture-tool" <<EOF2
#!/bin/sh
printf '%s\n' "\$@" >'$RECORDED'
EOF2
chmod +x "$E2E_TMP/bin/kv-fixture-tool"
cat >"$APPS/kv-fixture.desktop" <<EOF2
[Desktop Entry]
Type=Application
Name=Kvfixture Recorder
Exec="$E2E_TMP/bin/kv-fixture-tool" --name=%c "two words" %U 100%%
EOF2

start_app
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
focus_window "$win"
xdotool type --delay 30 kvfix
sleep 1 # the catalog is read off the window's thread; the suggestion follows
screenshot "$win" "$OUT/launcher_programs"
xdotool key Return
wait_until 20 test -s "$RECORDED" || fail "the program was not started: $(log_text | tail -n3)"
[ "$(cat "$RECORDED")" = "$(printf -- '--name=Kvfixture Recorder\ntwo words\n100%%')" ] ||
    fail "the program got: $(cat "$RECORDED")"
log_has " - Info: Starting: Kvfixture Recorder" || fail "no \"Starting:\" line in the log"
echo "PASS"
