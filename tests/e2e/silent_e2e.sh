#!/usr/bin/env bash
# The installer without a window and with no display at all: `setup --silent --dir X` installs,
# then the distribution folder is deleted, a file is changed, and `X/setup --uninstall --silent`
# removes everything else: files, folders, the desktop shortcut and the install record. Bad
# arguments end with status 2 and the usage text (a --dir that is not valid UTF-8 too); so do the
# windowed modes, which need a display, with a pointer to --silent; --log keeps every step with
# its time.
# Usage: silent_e2e.sh <setup binary>
source "$(dirname "$0")/lib.sh"
BIN=$1
command -v zip >/dev/null || fail "zip is missing (scripts/deps.sh test)"

prepare_app "$BIN"
HOME_DIR=$E2E_TMP/home
DESKTOP=$HOME_DIR/Desktop
X="$E2E_TMP/Tovrik Apps"
RECORDS=$HOME_DIR/.config/kestrovane-setup/install-records.ini
SHORTCUT="$DESKTOP/Tovrik Notes.desktop"
mkdir -p "$DESKTOP" "$HOME_DIR/.config"
printf 'XDG_DESKTOP_DIR="%s"\n' "$DESKTOP" >"$HOME_DIR/.config/user-dirs.dirs"
printf '[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\n[Shortcut]\r\nLinkName=/bin/tovrik\r\n' \
    >"$E2E_APP_DIR/Setup.info"
src=$E2E_TMP/payload
mkdir -p "$src/bin" "$src/data/notes"
printf '#!/bin/sh\necho tovrik\n' >"$src/bin/tovrik"
chmod 755 "$src/bin/tovrik"
printf 'first readme\n' >"$src/readme.txt"
seq 1 20000 >"$src/data/notes/numbers.txt"
(cd "$src" && zip -qr "$E2E_APP_DIR/SetupFiles.zip" bin readme.txt data)

# setup_run <program> <args...>: runs with no display at all; RC, OUT and ERR hold the outcome.
setup_run() {
    local prog=$1
    shift
    set +e
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$HOME_DIR" \
        XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
        XDG_DATA_HOME="$HOME_DIR/.local/share" \
        "$prog" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null
    RC=$?
    set -e
    OUT=$(cat "$E2E_TMP/out")
    ERR=$(cat "$E2E_TMP/err")
}

note "bad arguments: status 2 and the usage on standard error"
setup_run "$E2E_APP" --silent --bogus
[ "$RC" -eq 2 ] || fail "--bogus ended with $RC"
grep -q "^Usage: setup" "$E2E_TMP/err" || fail "no usage text: $ERR"
[ ! -e "$X" ] || fail "bad arguments installed something"
bad=$(printf '%s/x\377\376y' "$E2E_TMP")
setup_run "$E2E_APP" --silent --dir "$bad"
[ "$RC" -eq 2 ] && grep -q "is not valid UTF-8" "$E2E_TMP/err" || fail "--dir not UTF-8: $RC $ERR"
[ -z "$(ls "$E2E_TMP" | grep '^x')" ] || fail "--dir not UTF-8 installed: $(ls "$E2E_TMP")"
setup_run "$E2E_APP" --help
[ "$RC" -eq 0 ] && grep -q -- "--no-shortcut" "$E2E_TMP/out" || fail "--help: $RC $OUT"

note "the windowed modes without a display: status 2 and a pointer to --silent"
for mode in "" --uninstall; do
    setup_run "$E2E_APP" $mode
    [ "$RC" -eq 2 ] || fail "'setup $mode' without a display ended with $RC: $ERR"
    grep -q -- "--silent" "$E2E_TMP/err" || fail "no pointer to --silent: $ERR"
done

note "a folder of the user's own files: refused without --force, nothing written"
mkdir -p "$E2E_TMP/mine"
printf 'my readme\n' >"$E2E_TMP/mine/readme.txt"
setup_run "$E2E_APP" --silent --dir "$E2E_TMP/mine"
[ "$RC" -eq 1 ] && grep -q "already holds 1 files" "$E2E_TMP/err" || fail "not refused: $RC $ERR"
[ "$(ls -A "$E2E_TMP/mine")" = "readme.txt" ] || fail "the refused run wrote: $(ls -A "$E2E_TMP/mine")"

note "silent install with no display"
setup_run "$E2E_APP" --silent --dir "$X" --log "$E2E_TMP/setup.log"
[ "$RC" -eq 0 ] || fail "install ended with $RC: $ERR"
[ -z "$ERR" ] || fail "install wrote errors: $ERR"
expected='Starting setup
Registry update
Creating setup directory
Directory created successfully.
Copying files.
Copying files completed.
About to finish the setup
Setup completed.'
[ "$OUT" = "$expected" ] || fail "install output (no percentage off a terminal): $OUT"
[ -x "$X/bin/tovrik" ] && [ -x "$X/setup" ] && [ -f "$X/Setup.info" ] || fail "files missing"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+ step Copying files completed\.$' "$E2E_TMP/setup.log" ||
    fail "the log lacks the timed step: $(cat "$E2E_TMP/setup.log")"
[ -f "$X/setup-manifest.txt" ] || fail "no manifest"
grep -q "^Exec=\"$X/setup\" --uninstall$" "$SHORTCUT" || fail "no uninstall action: $(cat "$SHORTCUT")"
grep -q "Tovrik NotesSetupPath=\"$X\"" "$RECORDS" || fail "no record: $(cat "$RECORDS")"

note "silent update on a terminal: the percentage as well"
printf 'second readme\n' >"$src/readme.txt"
(cd "$src" && zip -qr "$E2E_APP_DIR/UpdateFiles.zip" readme.txt)
if command -v script >/dev/null; then
    set +e
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$HOME_DIR" \
        XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
        XDG_DATA_HOME="$HOME_DIR/.local/share" \
        script -qec "'$E2E_APP' --silent --update" /dev/null </dev/null >"$E2E_TMP/tty"
    RC=$?
    set -e
    [ "$RC" -eq 0 ] || fail "update on a terminal ended with $RC: $(cat "$E2E_TMP/tty")"
    grep -q "100%" "$E2E_TMP/tty" || fail "no percentage on a terminal: $(cat -v "$E2E_TMP/tty")"
else
    setup_run "$E2E_APP" --silent --update
    [ "$RC" -eq 0 ] || fail "update ended with $RC: $ERR"
fi
[ "$(cat "$X/readme.txt")" = "second readme" ] || fail "update did not reach the install"

note "the distribution folder goes, a file is changed, the copied setup uninstalls"
rm -rf "$E2E_APP_DIR"
printf 'my notes\n' >>"$X/data/notes/numbers.txt"
setup_run "$X/setup" --uninstall --silent
[ "$RC" -eq 0 ] || fail "uninstall ended with $RC: $ERR"
grep -q "^Kept (changed since the install): data/notes/numbers.txt$" "$E2E_TMP/out" ||
    fail "changed file not listed: $OUT"
left=$(cd "$X" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./data ./data/notes ./data/notes/numbers.txt " ] || fail "left behind: $left"
[ ! -e "$SHORTCUT" ] || fail "shortcut still there"
! grep -q "Tovrik Notes" "$RECORDS" || fail "record still there: $(cat "$RECORDS")"
note "ok"
