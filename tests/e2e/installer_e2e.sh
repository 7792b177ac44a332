#!/usr/bin/env bash
# The installer from end to end: the real setup beside a Setup.info and its two archives, on a
# private X server. A screenshot of the first page, then a clean install walked with the keyboard
# alone (Enter on the focused Next), then an update (Tab, Space on "Update existing setup"). The
# files, the install record and the desktop shortcut are checked after each. Last, the close box
# ends the wizard half way, at once and with nothing installed. The install archive is made by
# bsdtar, the update archive by Info-ZIP; an update whose archive is a zip bomb (entries sharing
# their bytes) is refused and changes nothing.
# Usage: installer_e2e.sh <setup binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1 WM_CLOSE=$2 OUT=$3
TITLE="Setup 2.0.9"
for tool in zip bsdtar python3; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/deps.sh test)"
done

start_display
prepare_app "$BIN"
HOME_DIR=$E2E_TMP/home
DESKTOP=$HOME_DIR/Desktop
INSTALL="$HOME_DIR/Tovrik Apps"
RECORDS=$HOME_DIR/.config/kestrovane-setup/install-records.ini
SHORTCUT="$DESKTOP/Tovrik Notes.desktop"
mkdir -p "$DESKTOP" "$HOME_DIR/.config"
printf 'XDG_DESKTOP_DIR="%s"\n' "$DESKTOP" >"$HOME_DIR/.config/user-dirs.dirs"

printf '[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\nLinkToSiteName=tovrik.example\r\n' \
    >"$E2E_APP_DIR/Setup.info"
printf 'LinkToSiteURL=https://tovrik.example/\r\nSetupPath=%s\r\n[Shortcut]\r\nLinkName=/bin/tovrik\r\n' \
    "$INSTALL" >>"$E2E_APP_DIR/Setup.info"

# make_archive <zip> <readme text> <zip|bsdtar>: a program, a readme and a nested data file.
make_archive() {
    local src=$E2E_TMP/payload
    rm -rf "$src"
    mkdir -p "$src/bin" "$src/data/notes"
    printf '#!/bin/sh\necho tovrik\n' >"$src/bin/tovrik"
    chmod 755 "$src/bin/tovrik"
    printf '%s\n' "$2" >"$src/readme.txt"
    seq 1 20000 >"$src/data/notes/numbers.txt"
    if [ "$3" = bsdtar ]; then
        (cd "$src" && bsdtar --format zip -cf "$1" bin readme.txt data)
    else
        (cd "$src" && zip -qr "$1" bin readme.txt data)
    fi
}
make_archive "$E2E_APP_DIR/SetupFiles.zip" "first readme" bsdtar
make_archive "$E2E_APP_DIR/UpdateFiles.zip" "updated readme" zip

key() {
    xdotool key --clearmodifiers "$@"
    sleep 0.4
}

shot() {
    command -v import >/dev/null || return 0
    mkdir -p "$OUT"
    import -window "$1" "$OUT/$2"
    note "screenshot: $OUT/$2"
}

# start_run: Enter on the summary; the run goes on inside the click and the finish page comes 4 s
# after it. The clock starts before the key, so that no rounding can make the wait look shorter.
start_run() {
    RUN_START=${EPOCHREALTIME//[!0-9]/}
    key Return
}

# finish_run: Enter on Finish until the program ends. RUN_MS: milliseconds since start_run.
# (Not in a subshell: only this shell can collect the program's exit status.)
finish_run() {
    local start=$SECONDS
    while app_running; do
        [ $((SECONDS - start)) -lt 40 ] || fail "the finish page never accepted Enter"
        sleep 1
        xdotool key --clearmodifiers Return 2>/dev/null || true
    done
    wait_app_exit 5
    [ "$APP_RC" -eq 0 ] || fail "setup ended with status $APP_RC"
    RUN_MS=$(((${EPOCHREALTIME//[!0-9]/} - RUN_START) / 1000))
}

check_payload() {
    [ -x "$INSTALL/bin/tovrik" ] || fail "bin/tovrik missing or not executable"
    [ "$(cat "$INSTALL/readme.txt")" = "$1" ] || fail "readme.txt: $(cat "$INSTALL/readme.txt")"
    [ "$(tail -n1 "$INSTALL/data/notes/numbers.txt")" = 20000 ] || fail "data/notes/numbers.txt"
}

note "first start: screenshot of the first page"
start_app
win=$(wait_for_window "$TITLE")
sleep 0.5
shot "$win" setup.png
if [ -n "${KV_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$KV_SCREENSHOT_DIR"
    cp "$OUT/setup.png" "$KV_SCREENSHOT_DIR/setup.png"
fi

note "clean install with the keyboard: Enter on Next through every page"
focus_window "$win"
key Return # welcome -> install type ("Setup (Clean Install)" is checked)
key Return # -> install folder (from Setup.info)
key Return # -> shortcut (checked)
key Return # -> summary
shot "$win" setup-summary.png
[ ! -e "$INSTALL" ] || fail "the install folder exists before the run"
start_run # Setup: the run
finish_run
note "install finished after ${RUN_MS} ms"
[ "$RUN_MS" -ge 4000 ] || fail "the finish page came before the 4 s timer"

check_payload "first readme"
[ -f "$RECORDS" ] || fail "no install record store at $RECORDS"
grep -qF "$INSTALL" "$RECORDS" || fail "the record does not hold the install folder"
[ "$(stat -c %a "$RECORDS")" = 600 ] || fail "the record store is readable by others"
[ -f "$SHORTCUT" ] || fail "no desktop shortcut at $SHORTCUT"
[ -x "$SHORTCUT" ] || fail "the desktop shortcut is not executable"
grep -q '^Name=Tovrik Notes$' "$SHORTCUT" || fail "shortcut Name"
grep -q '^Comment=Tovrik Notes$' "$SHORTCUT" || fail "shortcut Comment"
grep -qF "$INSTALL/bin/tovrik" "$SHORTCUT" || fail "shortcut Exec does not name the program"
cp "$RECORDS" "$E2E_TMP/records-after-install"

note "update with the keyboard: Shift+Tab to \"Update existing setup\", Space, Enter there"
printf 'mine\n' >"$INSTALL/keep.txt"
rm -f "$SHORTCUT"
# The folder in Setup.info is not the one the update must use: the record names it.
sed -i "s|^SetupPath=.*|SetupPath=$HOME_DIR/wrong|" "$E2E_APP_DIR/Setup.info"
start_app
win=$(wait_for_window "$TITLE")
focus_window "$win"
key Return          # -> install type
key shift+Tab       # from Next back to the page's last control: "Update existing setup"
key space           # chosen
key Return          # Next from the radio button: the record fills in the folder
key Return          # -> shortcut
key Return          # -> summary
shot "$win" setup-update-summary.png
start_run           # Setup: the update run
finish_run
note "update finished after ${RUN_MS} ms"

check_payload "updated readme"
[ "$(cat "$INSTALL/keep.txt")" = mine ] || fail "the update removed a file of the install folder"
[ ! -e "$HOME_DIR/wrong" ] || fail "the update used the folder of Setup.info"
cmp -s "$RECORDS" "$E2E_TMP/records-after-install" || fail "the update changed the install record"
[ -f "$SHORTCUT" ] || fail "the update made no shortcut"

note "an update archive whose entries share their bytes (a zip bomb) is refused, nothing changes"
python3 - "$E2E_APP_DIR/UpdateFiles.zip" <<'PY'
import struct, sys, zlib
def local(name, data):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), 0) + name + data
def central(name, data, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), 0, 0, 0, 0, 0, offset) + name
kernel = b'A' * 1000
inner = local(b'kernel.txt', kernel)
body = local(b'outer.txt', inner)
cd = central(b'outer.txt', inner, 0) + central(b'kernel.txt', kernel, 30 + len(b'outer.txt'))
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2, len(cd), len(body), 0)
open(sys.argv[1], 'wb').write(body + cd + end)
PY
before=$(cd "$INSTALL" && find . -printf '%p %s %T@\n' | sort)
start_app
win=$(wait_for_window "$TITLE")
focus_window "$win"
key Return          # -> install type
key shift+Tab       # -> "Update existing setup"
key space
key Return          # -> install folder (from the record)
key Return          # -> shortcut
key Return          # -> summary
key Return          # the update run: refused
# The error report is the program's own message box, titled with the program's name.
report=""
end=$((SECONDS + 30))
while [ -z "$report" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "no error report for the zip bomb"
    for id in $(xvfb_windows name '^setup$'); do
        [ "$(xdotool getwindowname "$id")" = setup ] && report=$id
    done
    [ -n "$report" ] || sleep 0.2
done
shot "$report" setup-bomb-refused.png
end=$((SECONDS + 20))
while xdotool getwindowname "$report" >/dev/null 2>&1 &&
    xvfb_windows name '^setup$' | grep -qx "$report"; do
    [ "$SECONDS" -lt "$end" ] || fail "the error report did not close"
    focus_window "$report"
    key Return      # OK: the wizard stays on its progress page
done
"$WM_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_app_exit 10
[ "$APP_RC" -eq 1 ] || fail "setup ended with status $APP_RC, not 1, after the refused update"
after=$(cd "$INSTALL" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the refused update changed the install folder: $after"

note "the close box on the install folder page ends the wizard at once"
rm -rf "$INSTALL"
sed -i "s|^SetupPath=.*|SetupPath=$INSTALL|" "$E2E_APP_DIR/Setup.info"
start_app
win=$(wait_for_window "$TITLE")
focus_window "$win"
key Return
key Return
"$WM_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_app_exit 10
[ "$APP_RC" -eq 6 ] || fail "setup ended with status $APP_RC, not 6 (cancelled), after the close box"
[ ! -e "$INSTALL" ] || fail "closing the wizard installed something"
note "all checks passed"
