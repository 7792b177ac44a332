#!/usr/bin/env bash
# The single-file installer on Linux, with no display: setup with Setup.info and its archives
# appended (as the Windows build makes Kestrovane-setup-<version>.exe), downloaded alone into an
# empty folder. `--silent` installs into the folder and with the names of the appended Setup.info,
# the install folder gets the plain setup (without the payload) under its fixed name "setup",
# one copy whatever the setup files that ran were called, and that copy uninstalls. A
# payload with a damaged member or a foreign member stops before anything is written.
# Usage: single_file_e2e.sh <setup binary> <SingleFile.cmake>
source "$(dirname "$0")/lib.sh"
BIN=$1 SINGLE_FILE_CMAKE=$2
command -v zip >/dev/null || fail "zip is missing (scripts/deps.sh test)"

HOME_DIR=$E2E_TMP/home
DESKTOP=$HOME_DIR/Desktop
X=$HOME_DIR/Tovrik
RECORDS=$HOME_DIR/.config/kestrovane-setup/install-records.ini
mkdir -p "$DESKTOP" "$HOME_DIR/.config" "$E2E_TMP/runtime" "$E2E_TMP/tmp"
chmod 700 "$E2E_TMP/runtime"
printf 'XDG_DESKTOP_DIR="%s"\n' "$DESKTOP" >"$HOME_DIR/.config/user-dirs.dirs"

DIST=$E2E_TMP/dist
mkdir -p "$DIST" "$E2E_TMP/payload/bin"
printf '[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\nSetupPath=~/Tovrik\r\n[Shortcut]\r\nLinkName=/bin/tovrik\r\n' \
    >"$DIST/Setup.info"
printf '#!/bin/sh\necho tovrik\n' >"$E2E_TMP/payload/bin/tovrik"
chmod 755 "$E2E_TMP/payload/bin/tovrik"
seq 1 50000 >"$E2E_TMP/payload/numbers.txt"
# Stored, so that the damage below can aim at a member's bytes.
(cd "$E2E_TMP/payload" && zip -qr -0 "$DIST/SetupFiles.zip" bin numbers.txt)
(cd "$E2E_TMP/payload" && zip -qr "$DIST/UpdateFiles.zip" bin)
cp "$BIN" "$DIST/setup"

# single_file <output>: the installer with the three files appended, by the build's own script.
single_file() {
    cmake -DSETUP_EXE="$DIST/setup" -DDIST_DIR="$DIST" -DZIP="$(command -v zip)" -DOUT="$1" \
        -P "$SINGLE_FILE_CMAKE" || fail "SingleFile.cmake failed"
}

DOWNLOADS=$E2E_TMP/Downloads
mkdir -p "$DOWNLOADS"
SINGLE=$DOWNLOADS/Tovrik-setup
single_file "$SINGLE"

setup_run() {
    local prog=$1
    shift
    set +e
    (cd "$DOWNLOADS" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$HOME_DIR" \
        XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_RUNTIME_DIR="$E2E_TMP/runtime" \
        XDG_DATA_HOME="$HOME_DIR/.local/share" TMPDIR="$E2E_TMP/tmp" \
        "$prog" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null)
    RC=$?
    set -e
    OUT=$(cat "$E2E_TMP/out")
    ERR=$(cat "$E2E_TMP/err")
}
only_the_download() {
    [ "$(ls -A "$DOWNLOADS")" = "$1" ] || fail "the download folder holds: $(ls -A "$DOWNLOADS")"
}

note "--silent, alone in the download folder"
setup_run "$SINGLE" --silent
[ "$RC" -eq 0 ] || fail "install ended with $RC: $ERR"
[ -x "$X/bin/tovrik" ] && cmp -s "$E2E_TMP/payload/numbers.txt" "$X/numbers.txt" ||
    fail "not installed into the appended Setup.info's folder: $(ls -A "$HOME_DIR")"
cmp -s "$BIN" "$X/setup" || fail "the copy in the install folder is not the plain setup"
[ -x "$X/setup" ] || fail "the copy in the install folder cannot be started"
[ ! -e "$X/Tovrik-setup" ] || fail "the install folder holds a copy under the downloaded name"
cmp -s "$DIST/Setup.info" "$X/Setup.info" || fail "no Setup.info beside the copy"
[ -f "$DESKTOP/Tovrik Notes.desktop" ] || fail "no shortcut named after the product"
grep -q "Tovrik NotesSetupPath=\"$X\"" "$RECORDS" || fail "no record: $(cat "$RECORDS")"
MENU=$HOME_DIR/.local/share/applications/lunebrook-tovrik-notes.desktop
grep -qxF "Exec=\"$X/bin/tovrik\"" "$MENU" || fail "no menu entry: $(cat "$MENU" 2>&1)"
only_the_download Tovrik-setup
# The payload's private copy is gone with the run.
[ -z "$(ls -A "$E2E_TMP/tmp")" ] || fail "left in the temporary folder: $(ls -A "$E2E_TMP/tmp")"

note "--silent --update --no-menu from the single file"
rm "$MENU"
setup_run "$SINGLE" --silent --update --no-menu
[ "$RC" -eq 0 ] || fail "update ended with $RC: $ERR"
[ ! -e "$MENU" ] || fail "--no-menu made a menu entry"
setup_run "$SINGLE" --silent --update
[ "$RC" -eq 0 ] || fail "update ended with $RC: $ERR"
[ -f "$MENU" ] || fail "the update made no menu entry"
# Another setup file, of another name: still the one copy, which it replaced.
cp "$SINGLE" "$DOWNLOADS/Tovrik-setup-1.2"
setup_run "$DOWNLOADS/Tovrik-setup-1.2" --silent --update
[ "$RC" -eq 0 ] || fail "update from Tovrik-setup-1.2 ended with $RC: $ERR"
rm "$DOWNLOADS/Tovrik-setup-1.2"
copies=$(cd "$X" && ls -A | grep -i setup | LC_ALL=C sort | tr '\n' ' ')
[ "$copies" = "Setup.info setup setup-manifest.txt " ] || fail "setup's files in the install folder: $copies"
# The runs' journals and locks go with the runs.
[ ! -e "$HOME_DIR/.local/share/kestrovane-setup" ] ||
    fail "left in the data folder: $(find "$HOME_DIR/.local/share/kestrovane-setup")"

note "the installed copy uninstalls"
setup_run "$X/setup" --uninstall --silent
[ "$RC" -eq 0 ] || fail "uninstall ended with $RC: $ERR"
[ ! -e "$X/bin/tovrik" ] && [ ! -e "$DESKTOP/Tovrik Notes.desktop" ] || fail "left behind: $(ls -A "$X" 2>/dev/null)"
[ ! -e "$MENU" ] || fail "the menu entry is still there"
[ ! -e "$X" ] || fail "the install folder is still there: $(ls -A "$X")"

note "a damaged member: refused before anything is written"
bad=$DOWNLOADS/Damaged-setup
single_file "$bad"
python3 - "$bad" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
at = data.find(b'50000\n')
assert at > 0, "no member data found"
data[at] = ord('6')
open(path, 'wb').write(data)
EOF
setup_run "$bad" --silent
[ "$RC" -eq 1 ] || fail "a damaged payload ended with $RC"
grep -qF "The installer's appended files are damaged: member \"SetupFiles.zip\" does not match its checksum." \
    "$E2E_TMP/err" || fail "no clear error: $ERR"
[ ! -e "$X/bin" ] || fail "a damaged payload installed something"
rm -f "$bad"

note "a foreign member: refused"
printf 'MZ' >"$DIST/evil.dll"
(cd "$DIST" && zip -q -0 "$E2E_TMP/extra.zip" Setup.info evil.dll)
cat "$DIST/setup" "$E2E_TMP/extra.zip" >"$bad"
chmod 755 "$bad"
setup_run "$bad" --silent
[ "$RC" -eq 1 ] || fail "a foreign member ended with $RC"
grep -qF 'unexpected member "evil.dll"' "$E2E_TMP/err" || fail "no clear error: $ERR"
[ ! -e "$X/bin" ] || fail "a foreign member installed something"
[ -z "$(ls -A "$E2E_TMP/tmp")" ] || fail "a refused run left: $(ls -A "$E2E_TMP/tmp")"
note "ok"
