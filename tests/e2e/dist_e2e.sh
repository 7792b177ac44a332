#!/usr/bin/env bash
# The shipped folder from end to end: a new user runs its setup (Enter through every page),
# gets the launcher and its clips file in the install folder, a desktop shortcut and an
# applications-menu entry with its icon, an autostart entry, and starts
# the installed launcher the way the shortcut says; closing it leaves its log and settings there.
# Usage: dist_e2e.sh <dist folder> <kv_wm_close binary>
source "$(dirname "$0")/lib.sh"
DIST=$1 WM_CLOSE=$2

start_display
prepare_app "$DIST/setup"
cp "$DIST/Setup.info" "$DIST/SetupFiles.zip" "$DIST/UpdateFiles.zip" "$E2E_APP_DIR/"
HOME_DIR=$E2E_TMP/home
DESKTOP=$HOME_DIR/Desktop
INSTALL="$HOME_DIR/Applications/Kestrovane"
SHORTCUT=$DESKTOP/Kestrovane.desktop
mkdir -p "$DESKTOP" "$HOME_DIR/.config"
printf 'XDG_DESKTOP_DIR="%s"\n' "$DESKTOP" >"$HOME_DIR/.config/user-dirs.dirs"
# The shipped file proposes a folder in the home of whoever runs it, here the test's user.
grep -q '^AppName=Kestrovane' "$E2E_APP_DIR/Setup.info" || fail "Setup.info names no Kestrovane"
grep -qx 'SetupPath=~/Applications/Kestrovane' "$E2E_APP_DIR/Setup.info" ||
    fail "Setup.info proposes $(grep '^SetupPath=' "$E2E_APP_DIR/Setup.info")"

note "install with Enter on every page"
start_app
win=$(wait_for_window "Setup 2.0.9")
enter_through_wizard "$win"
wait_app_exit 5
[ "$APP_RC" -eq 0 ] || fail "setup ended with status $APP_RC"

[ -x "$INSTALL/Kestrovane" ] || fail "the launcher is not installed (or not executable)"
[ -f "$INSTALL/Kestrovane.clip" ] || fail "the sample clips file is not installed"
[ -x "$SHORTCUT" ] || fail "no executable desktop shortcut at $SHORTCUT"
# The first Exec is the entry's own; the "Uninstall" action has the second.
exec_line=$(sed -n 's/^Exec=//p' "$SHORTCUT" | head -n1)
# Exec holds one quoted argument: the program. Undo the quoting of the desktop-entry rules.
program=$(printf '%s' "$exec_line" | sed -e 's/^"//' -e 's/"$//' -e 's/\\\\/\\/g')
[ "$program" = "$INSTALL/Kestrovane" ] || fail "the shortcut starts \"$program\""
# With the shortcut, the applications-menu entry and its icon.
MENU=$HOME_DIR/.local/share/applications/morvendal-kestrovane.desktop
grep -qxF "Exec=$exec_line" "$MENU" || fail "no menu entry starting the launcher at $MENU"
grep -qx "Icon=morvendal-kestrovane" "$MENU" || fail "the menu entry names no icon"
cmp -s "$INSTALL/kestrovane.svg" \
    "$HOME_DIR/.local/share/icons/hicolor/scalable/apps/morvendal-kestrovane.svg" ||
    fail "the menu entry's icon is not in the user's icon theme"
# The shipped Setup.info starts the launcher at login (the box is checked at start).
AUTOSTART=$HOME_DIR/.config/autostart/morvendal-kestrovane.desktop
grep -qxF "Exec=$exec_line" "$AUTOSTART" || fail "no autostart entry starting the launcher at $AUTOSTART"

note "start the installed launcher from the shortcut's command"
E2E_APP=$program
E2E_APP_DIR=$INSTALL
start_app
win=$(wait_for_window "Kestrovane Version 1.1.31")
wait_log "LoadClipsFromFile"
"$WM_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_app_exit 20
[ "$APP_RC" -eq 0 ] || fail "the launcher ended with status $APP_RC"
log_has "*** Kestrovane program ended ***" || fail "no end line in the installed launcher's log"
[ -f "$INSTALL/Kestrovane.sys" ] || fail "closing the launcher wrote no settings file"
note "all checks passed"
