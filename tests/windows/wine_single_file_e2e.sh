#!/usr/bin/env bash
# The single-file installer under Wine, downloaded alone into an empty folder: `--silent` installs
# the launcher with the product's names and folder from the appended Setup.info, puts its program
# (without its payload, and without the signature of a signed file) and the licence notices
# into the install folder as setup.exe, the one uninstaller that a second setup file of another
# name replaces, and that copy uninstalls, leaving after the restart neither the folders setup
# made nor its runs' store; then the
# wizard, walked with Enter, installs again into the folder that Setup.info proposes and makes the
# shortcut and the Start menu entry named after the product. The download folder keeps its one file throughout.
# Usage: wine_single_file_e2e.sh <single-file installer> <dist folder> <wine loader> <wineserver>
#        <screenshot folder>
SINGLE=$1 DIST=$2 WINE=$3 WINESERVER=$4 OUT=$5
source "$(dirname "$0")/winelib.sh"
SETUP_TITLE="Setup 2.0.9"
NAME=$(basename "$SINGLE")

start_display
wine_boot

DOWNLOADS=$E2E_TMP/Downloads
mkdir -p "$DOWNLOADS"
cp "$SINGLE" "$DOWNLOADS/"
INSTALL_WIN="$(win_env LOCALAPPDATA)\\Programs\\Kestrovane"
INSTALL=$(win_path "$INSTALL_WIN")
DESKTOP=$(win_path "$(win_env USERPROFILE)\\Desktop")
MENU=$(win_path "$(win_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Morvendal\\Kestrovane.lnk")
[ -n "$INSTALL" ] && [ -n "$DESKTOP" ] && [ -n "$MENU" ] || fail "winepath gave no Unix paths"
only_the_download() {
    [ "$(ls -A "$DOWNLOADS")" = "$NAME" ] || fail "the download folder holds: $(ls -A "$DOWNLOADS")"
}

LOCAL=$(win_path "$(win_env LOCALAPPDATA)")
[ ! -e "$LOCAL/Programs" ] || fail "the fresh profile has a Programs folder already"

note "--silent, alone in the download folder"
set +e
(cd "$DOWNLOADS" && "$WINE" "$DOWNLOADS/$NAME" --silent >"$E2E_TMP/out" 2>"$E2E_TMP/err")
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "the silent install ended with $rc: $(tr -d '\r' <"$E2E_TMP/err" | tail -5)"
[ -f "$INSTALL/Kestrovane.exe" ] || fail "no Kestrovane.exe in $INSTALL (the Setup.info inside names it)"
unzip -p "$DIST/SetupFiles.zip" Kestrovane.exe | cmp -s - "$INSTALL/Kestrovane.exe" ||
    fail "the installed Kestrovane.exe differs from the packed one"
# The program part of the single file (its own version resource), without the payload: the same
# bytes, but for a signed file's security directory entry and checksum in the header.
program_part() {
    local size differing
    size=$(stat -c%s "$INSTALL/setup.exe")
    [ "$size" -lt "$(stat -c%s "$SINGLE")" ] || return 1
    differing=$(cmp -l <(head -c "$size" "$SINGLE") "$INSTALL/setup.exe" | awk '$1 > 1024 { far = 1 }
        END { print (far ? 999 : NR) }')
    [ "$differing" -le 12 ] && ! unzip -l "$INSTALL/setup.exe" >/dev/null 2>&1
}
program_part || fail "the installer's copy in the install folder is not the single file's program alone"
[ ! -e "$INSTALL/$NAME" ] || fail "a copy under the downloaded name $NAME"
APPS_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvendal Kestrovane'
[[ $(reg_value "$APPS_KEY" UninstallString) == "\"$INSTALL_WIN\\setup.exe\""* ]] ||
    fail "the Apps entry names $(reg_value "$APPS_KEY" UninstallString)"
cmp -s "$DIST/Setup.info" "$INSTALL/Setup.info" || fail "Setup.info is not beside the installed copy"
# The licence notices ride in the payload's archive and lie beside the installed program.
cmp -s "$DIST/THIRD-PARTY-NOTICES.txt" "$INSTALL/THIRD-PARTY-NOTICES.txt" ||
    fail "THIRD-PARTY-NOTICES.txt is not beside the installed program"
[ -f "$DESKTOP/Kestrovane.lnk" ] || fail "no shortcut named after the product"
[ -f "$MENU" ] || fail "no Start menu entry at $MENU"
only_the_download

note "a second setup file of another name replaces the one uninstaller"
cp "$SINGLE" "$E2E_TMP/Kestrovane-setup-9.9.exe"
set +e
(cd "$E2E_TMP" && "$WINE" "$E2E_TMP/Kestrovane-setup-9.9.exe" --silent >"$E2E_TMP/out" 2>"$E2E_TMP/err")
rc=$?
set -e
rm "$E2E_TMP/Kestrovane-setup-9.9.exe"
[ "$rc" -eq 0 ] || fail "the second install ended with $rc: $(tr -d '\r' <"$E2E_TMP/err" | tail -5)"
programs=$(cd "$INSTALL" && ls -A | grep -i '\.exe$' | LC_ALL=C sort | tr '\n' ' ')
[ "$programs" = "Kestrovane.exe setup.exe " ] || fail "programs in the install folder: $programs"
program_part || fail "the second install left another setup.exe"

note "the installed copy uninstalls"
set +e
"$WINE" "$INSTALL/setup.exe" --uninstall --silent >"$E2E_TMP/out" 2>"$E2E_TMP/err"
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "the uninstall ended with $rc: $(tr -d '\r' <"$E2E_TMP/err" | tail -5)"
[ ! -e "$INSTALL/Kestrovane.exe" ] || fail "Kestrovane.exe is still installed"
[ ! -e "$DESKTOP/Kestrovane.lnk" ] || fail "the shortcut is still there"
[ ! -e "$MENU" ] || fail "the Start menu entry is still there"
# The running uninstaller goes at the next start of Windows, and with it the folders setup made
# (Programs\Kestrovane, and Programs, which a fresh profile lacks).
"$WINE" wineboot -r >/dev/null 2>&1 || true
"$WINESERVER" --wait || true
[ ! -e "$INSTALL" ] || fail "left after the uninstall and a restart: $(cd "$INSTALL" && find .)"
[ ! -e "$LOCAL/Programs" ] || fail "the Programs folder setup made stays: $(ls -A "$LOCAL/Programs")"
[ ! -e "$LOCAL/kestrovane-setup" ] || fail "setup's runs store stays: $(find "$LOCAL/kestrovane-setup")"

note "the wizard: Enter on every page"
wine_start "$DOWNLOADS/$NAME"
win=$(wait_for_window "$SETUP_TITLE" 90)
sleep 1
if command -v import >/dev/null; then
    mkdir -p "$OUT"
    import -window "$win" "$OUT/windows-single-file-setup.png"
fi
enter_through_wizard "$win"
wait_app_exit 5
[ "$APP_RC" -eq 0 ] || fail "the wizard ended with status $APP_RC"
[ -f "$INSTALL/Kestrovane.exe" ] || fail "the wizard did not install into $INSTALL_WIN"
[ -f "$DESKTOP/Kestrovane.lnk" ] || fail "the wizard made no shortcut named after the product"
[ -f "$MENU" ] || fail "the wizard made no Start menu entry"
"$WINE" reg query 'HKCU\SOFTWARE\Morvendal\Kestrovane' /v KestrovaneSetupPath >/dev/null 2>&1 ||
    fail "no install record under the product's names"
only_the_download
note "ok"
