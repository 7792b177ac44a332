#!/usr/bin/env bash
# The Windows distribution used by a person whose name and folders hold letters outside every ANSI
# code page, under Wine from end to end: the Wine user "Jörg" or another one given (profile C:\users\Jörg; Wine names
# the profile after $USER), the distribution in C:\users\Jörg\Downloads\Ꮶ-dist and the install
# folder C:\Übung\Ꮶ (C:\Übung does not exist yet), both made from the Linux side.
#   wizard install (Enter on every page) -> files, record, Apps entry
#   the desktop and Start menu shortcuts, opened with start as Explorer opens them: the launcher
#   launcher: no error box, a clip answers (its text reaches the clipboard), the log is read
#   back, the settings too (a width written into Kestrovane.sys survives a start and a close)
#   cmd /c "setup ..." runs the console twin setup.com: lines and errorlevel, /? and a bad switch
#   uninstall through the Apps entry's QuietUninstallString: the installed files, the record, the
#   Apps entry and the shortcut are gone; the launcher's own log and settings stay
# Usage: wine_unicode_e2e.sh <dist folder> <wine loader> <wineserver> [Wine user, default Jörg]
DIST=$1 WINE=$2 WINESERVER=$3 WUSER=${4:-Jörg}
source "$(dirname "$0")/winelib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SETUP_TITLE="Setup 2.0.9"
LAUNCHER_TITLE="Kestrovane Version 1.1.31"
APPS_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvendal Kestrovane'
RECORD_KEY='HKCU\SOFTWARE\Morvendal\Kestrovane'
export USER=$WUSER LOGNAME=$WUSER

# The error report and the message boxes carry the program's name as their title.
no_error_box() {
    local box
    box=$(xvfb_find_window name "^$1\$" || true)
    [ -z "$box" ] || fail "an error box is shown: $(xdotool getwindowname "$box")"
}

command -v iconv >/dev/null || fail "iconv is needed"
c++ -O1 -o "$E2E_TMP/wm_close" "$ROOT/tests/e2e/wm_close.cpp" -lX11 ||
    fail "could not build the close helper (libx11-dev)"

start_display
wine_boot
C=$WINEPREFIX/drive_c
[ -d "$C/users/$WUSER" ] || fail "Wine made no profile C:\\users\\$WUSER: $(ls "$C/users")"

note "the distribution in C:\\users\\$WUSER\\Downloads\\Ꮶ-dist, installing into C:\\Übung\\Ꮶ"
DIST_DIR=$C/users/$WUSER/Downloads/Ꮶ-dist
mkdir -p "$DIST_DIR"
cp "$DIST/setup.exe" "$DIST/setup.com" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$DIST_DIR/"
# The shipped Setup.info with the install folder of this test (read as UTF-8).
sed 's/^SetupPath=.*/SetupPath=C:\\Übung\\Ꮶ/' "$DIST/Setup.info" >"$DIST_DIR/Setup.info"
INSTALL_WIN='C:\Übung\Ꮶ'
INSTALL=$C/Übung/Ꮶ
[ ! -e "$C/Übung" ] || fail "C:\\Übung exists before the install"
E2E_APP_DIR=$DIST_DIR

note "wizard install: Enter on every page"
wine_start "$DIST_DIR/setup.exe"
# A first start in a fresh prefix on a busy machine may take a while.
win=$(wait_for_window "$SETUP_TITLE" 90)
sleep 1
no_setup_error() { no_error_box setup; }
no_setup_error
enter_through_wizard "$win" no_setup_error
wait_app_exit 5
[ "$APP_RC" -eq 0 ] || fail "setup.exe ended with status $APP_RC"

note "installed files, record and Apps entry"
[ -f "$INSTALL/Kestrovane.exe" ] || fail "no Kestrovane.exe in $INSTALL: $(ls -R "$C/Übung" 2>&1)"
unzip -p "$DIST/SetupFiles.zip" Kestrovane.clip | cmp -s - "$INSTALL/Kestrovane.clip" ||
    fail "the sample Kestrovane.clip is not installed"
[ -f "$INSTALL/setup.exe" ] || fail "setup.exe was not copied into the install folder"
[ "$(reg_value "$RECORD_KEY" KestrovaneSetupPath)" = "$INSTALL_WIN" ] ||
    fail "the record names \"$(reg_value "$RECORD_KEY" KestrovaneSetupPath)\", not $INSTALL_WIN"
[ "$(reg_value "$APPS_KEY" InstallLocation)" = "$INSTALL_WIN" ] ||
    fail "the Apps entry's folder is \"$(reg_value "$APPS_KEY" InstallLocation)\""
[ "$(reg_value "$APPS_KEY" DisplayVersion)" = "1.1.31" ] || fail "no DisplayVersion 1.1.31"
[ "$(reg_value "$APPS_KEY" DisplayIcon)" = "$INSTALL_WIN\\Kestrovane.exe,0" ] ||
    fail "DisplayIcon: $(reg_value "$APPS_KEY" DisplayIcon)"
[ "$(reg_value "$APPS_KEY" URLInfoAbout)" = "https://example.org/kestrovane" ] ||
    fail "URLInfoAbout: $(reg_value "$APPS_KEY" URLInfoAbout)"
[[ $(reg_value "$APPS_KEY" InstallDate) =~ ^20[0-9]{6}$ ]] ||
    fail "InstallDate: $(reg_value "$APPS_KEY" InstallDate)"
"$WINE" reg query "$APPS_KEY" /v EstimatedSize 2>/dev/null | tr -d '\r' |
    grep -qE 'REG_DWORD[[:space:]]+0x[0-9a-f]*[1-9a-f]' || fail "no EstimatedSize"
LNK=$C/users/$WUSER/Desktop/Kestrovane.lnk
[ -f "$LNK" ] || fail "no Kestrovane.lnk on $WUSER's desktop"
# The shortcut keeps its folder and names in UTF-16 (strings(1) would see only their ASCII parts).
utf16_in() { [[ $(hex <"$1") == *"$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | hex)"* ]]; }
hex() { od -An -v -tx1 | tr -d ' \n'; }
utf16_in "$LNK" "$INSTALL_WIN\\" && utf16_in "$LNK" Kestrovane.exe ||
    fail "the shortcut does not name the installed program in $INSTALL_WIN"

note "the desktop and Start menu shortcuts open the launcher as Explorer opens them (start)"
MENU_LNK=$C/users/$WUSER/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Morvendal/Kestrovane.lnk
[ -f "$MENU_LNK" ] || fail "no Start menu entry: $(find "$C/users/$WUSER" -name '*.lnk')"
launcher_shown() { xvfb_find_window name "^$LAUNCHER_TITLE\$" >/dev/null; }
for link in "C:\\users\\$WUSER\\Desktop\\Kestrovane.lnk" \
    "C:\\users\\$WUSER\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Morvendal\\Kestrovane.lnk"; do
    # start hands the link to ShellExecuteEx and returns; an error would come as a box.
    (cd "$E2E_TMP" && timeout 60 "$WINE" start "$link" >"$E2E_TMP/start.out" 2>&1) ||
        fail "start $link: $(tr -d '\r' <"$E2E_TMP/start.out" | grep -v '^wine:')"
    win=$(xvfb_wait_window 90 name "^$LAUNCHER_TITLE\$") || fail "$link opened no launcher"
    sleep 1
    no_error_box Kestrovane
    "$E2E_TMP/wm_close" "$win" || fail "could not close the launcher started by $link"
    wait_until 30 eval '! launcher_shown' || fail "the launcher started by $link did not close"
done
"$WINESERVER" --wait || true

note "the launcher: no error box, a clip answers, its log is read back"
E2E_APP_DIR=$INSTALL
wine_start "$INSTALL/Kestrovane.exe" "$E2E_TMP"
win=$(wait_for_window "$LAUNCHER_TITLE" 90)
wait_log "LoadClipsFromFile"
sleep 1
no_error_box Kestrovane
focus_window "$win"
printf '' | xclip -selection clipboard
xdotool type --delay 40 email
xdotool key Return
wait_log " - Info: ExecuteCommand: email"
clip_is_email() { [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "someone@example.com" ]; }
wait_until 10 clip_is_email || fail "the clip \"email\" did not answer (clipboard: \
$(timeout 5 xclip -o -selection clipboard 2>/dev/null))"
no_error_box Kestrovane
"$E2E_TMP/wm_close" "$win" || fail "could not close the launcher"
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "Kestrovane.exe ended with status $APP_RC"
! log_has " - Error: " || fail "errors in the log: $(log_text | grep -F ' - Error: ')"
[ -f "$INSTALL/Kestrovane.sys" ] || fail "no Kestrovane.sys"

note "settings and log read back on the next start"
sed -i 's/^width=.*/width=640\r/' "$INSTALL/Kestrovane.sys"
lines_before=$(log_text | wc -l)
wine_start "$INSTALL/Kestrovane.exe" "$E2E_TMP"
win=$(wait_for_window "$LAUNCHER_TITLE" 90)
more_log_lines() { [ "$(log_text | wc -l)" -gt "$((lines_before + 1))" ]; }
wait_until 20 more_log_lines || fail "no new log lines"
sleep 1
no_error_box Kestrovane
log_has " - Info: ExecuteCommand: email" || fail "the first session's lines are gone from the log"

note "cmd: an update while the launcher runs closes it, updates and starts it again"
# The command's lines (its error output joined in by cmd), read from a pipe as a deployment tool
# reads them: the pipe must end once the command has. Wine's own messages go to a file: Wine
# hands its Unix error output to every process it starts, which a real Windows has not.
cmd_in_dist() {
    local pipe line rc=0 lines=
    exec {pipe}< <(cd "$DIST_DIR" && { "$WINE" cmd /c "$1" 2>>"$E2E_TMP/wine-cmd.err" || true; })
    while IFS= read -r -t 300 line <&"$pipe"; do
        lines+=${line%$'\r'}$'\n'
        [ "${line#errorlevel=}" = "$line" ] || break
    done
    IFS= read -r -t 20 line <&"$pipe" || rc=$?
    exec {pipe}<&-
    [ "$rc" -eq 1 ] || fail "the output of \"$1\" stayed open after it ended: $lines"
    printf '%s' "$lines"
}
out=$(cmd_in_dist 'setup --silent --update --no-shortcut 2>&1 & echo errorlevel=%errorlevel%')
grep -qx "Starting update" <<<"$out" || fail "no lines from setup --silent --update: $out"
grep -qx "Closing Kestrovane." <<<"$out" || fail "the running launcher was not closed: $out"
grep -qx "Starting Kestrovane." <<<"$out" || fail "the launcher was not started again: $out"
grep -qx "Setup completed." <<<"$out" || fail "the update did not complete: $out"
grep -qx "errorlevel=0" <<<"$out" || fail "errorlevel of the update: $out"
wait_app_exit 30
[ "$APP_RC" -eq 0 ] || fail "the closed launcher ended with status $APP_RC"
[ "$(ini_value "$INSTALL/Kestrovane.sys" system width)" = 640 ] ||
    fail "the stored width was not read back: $(ini_value "$INSTALL/Kestrovane.sys" system width)"
# The launcher setup started again is no child of this script: found by its window alone.
launcher_shown() { xvfb_find_window name "^$LAUNCHER_TITLE\$" >/dev/null; }
win=$(xvfb_wait_window 90 name "^$LAUNCHER_TITLE\$") || fail "no launcher window after the update"
sleep 1
no_error_box Kestrovane
"$E2E_TMP/wm_close" "$win" || fail "could not close the restarted launcher"
wait_until 30 eval '! launcher_shown' || fail "the restarted launcher did not close"
"$WINESERVER" --wait || true
left=$(cd "$INSTALL" && find . -name '.kvunzip*' | tr '\n' ' ')
[ -z "$left" ] || fail "left in the install folder after the update: $left"
! log_has " - Error: " || fail "errors in the log: $(log_text | grep -F ' - Error: ')"

note "cmd: setup.com's usage and errorlevels; the slash switches"
out=$(cmd_in_dist 'setup /? 2>&1 & echo errorlevel=%errorlevel%')
grep -q "^Usage: setup" <<<"$out" || fail "setup /? printed no usage: $out"
grep -qF "/VERYSILENT" <<<"$out" || fail "the usage names no Windows spellings: $out"
grep -qx "errorlevel=0" <<<"$out" || fail "errorlevel of /?: $out"
out=$(cmd_in_dist 'setup /Q 2>&1 & echo errorlevel=%errorlevel%')
grep -qF "Unexpected argument '/Q'" <<<"$out" || fail "no error for /Q: $out"
grep -qx "errorlevel=2" <<<"$out" || fail "errorlevel of /Q: $out"

note "cmd: a reinstall as a deployment tool runs it keeps the clips the user changed"
printf 'mine=text;my own clip\r\n' >>"$INSTALL/Kestrovane.clip"
cp "$INSTALL/Kestrovane.clip" "$E2E_TMP/clip.changed"
out=$(cmd_in_dist 'setup /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CURRENTUSER 2>&1 & echo errorlevel=%errorlevel%')
grep -qx "errorlevel=0" <<<"$out" || fail "errorlevel of the reinstall: $out"
cmp -s "$INSTALL/Kestrovane.clip" "$E2E_TMP/clip.changed" ||
    fail "the reinstall replaced the changed clips file: $out"
out=$(cmd_in_dist 'setup /VERYSILENT /ALLUSERS 2>&1 & echo errorlevel=%errorlevel%')
grep -qx "This setup installs for the current user only." <<<"$out" || fail "/ALLUSERS: $out"
grep -qx "errorlevel=2" <<<"$out" || fail "errorlevel of /ALLUSERS: $out"

note "uninstall through the Apps entry's QuietUninstallString"
quiet=$(reg_value "$APPS_KEY" QuietUninstallString)
[[ $quiet == "\"$INSTALL_WIN\\setup.exe\" "* ]] || fail "QuietUninstallString: $quiet"
program=${quiet#\"}
program=${program%%\"*}
# (Not ${quiet#...}: the backslashes of the path would act as escapes in the pattern.)
read -r -a arguments <<<"${quiet:$((${#program} + 3))}"
(cd "$E2E_TMP" && "$WINE" "$program" "${arguments[@]}" >"$E2E_TMP/uninstall.out" 2>&1) ||
    fail "the uninstall failed: $(tr -d '\r' <"$E2E_TMP/uninstall.out")"
! reg_has_key "$APPS_KEY" || fail "the Apps entry is still there"
! reg_has_key "$RECORD_KEY" || fail "the install record is still there"
[ ! -e "$LNK" ] || fail "the shortcut is still there"
tr -d '\r' <"$E2E_TMP/uninstall.out"
# The running uninstaller is left to the next start of Windows. What stays are the clips file the
# user changed, and the launcher's log, settings and command history: it made them beside itself,
# no install listed them, and the uninstall removes only what the install put there unchanged.
"$WINE" wineboot -r >/dev/null 2>&1 || true
"$WINESERVER" --wait || true
left=$(cd "$C/Übung" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./Ꮶ ./Ꮶ/Kestrovane.clip ./Ꮶ/Kestrovane.history ./Ꮶ/Kestrovane.log ./Ꮶ/Kestrovane.sys " ] ||
    fail "left after the uninstall: $left"
note "all checks passed"
