#!/usr/bin/env bash
# Checks the Debian package as a user's system would take it: lintian (no errors), the AppStream
# metadata, the desktop entry; then installs it with apt-get, starts the installed launcher on a
# private X server, types "hi" and finds the answer in the log in the user's state folder (not
# beside /usr/bin, which is the system's), and removes the package again. Changes the system:
# meant for a throw-away machine (CI runs as root).
# Usage: deb_check.sh <package.deb>
source "$(dirname "$0")/../e2e/lib.sh"
DEB=$(realpath "$1")
[ -f "$DEB" ] || fail "no package $DEB"

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}

note "lintian"
lintian --fail-on error --tag-display-limit 0 "$DEB" || fail "lintian reports errors"

note "package contents"
contents=$E2E_TMP/contents
dpkg-deb -x "$DEB" "$contents"
for f in usr/bin/kestrovane usr/bin/kestrovane-setup usr/share/applications/kestrovane.desktop \
    usr/share/icons/hicolor/scalable/apps/kestrovane.svg \
    usr/share/icons/hicolor/48x48/apps/kestrovane.png \
    usr/share/metainfo/org.example.kestrovane.metainfo.xml usr/share/man/man1/kestrovane.1.gz \
    usr/share/man/man1/kestrovane-setup.1.gz usr/share/doc/kestrovane/copyright \
    usr/share/kestrovane/Kestrovane.clip; do
    [ -f "$contents/$f" ] || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$DEB" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt Widgets: $depends"

note "AppStream metadata and desktop entry"
appstreamcli validate --no-net --explain "$contents/usr/share/metainfo/org.example.kestrovane.metainfo.xml" ||
    fail "appstreamcli finds the metadata invalid"
desktop-file-validate "$contents/usr/share/applications/kestrovane.desktop" ||
    fail "desktop-file-validate finds the desktop entry invalid"
for page in kestrovane kestrovane-setup; do
    # man's own check: warnings of the formatter (bad requests, lines it cannot fill) are faults.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
        "$contents/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
done

if dpkg-query -W -f='${Status}' kestrovane 2>/dev/null | grep -q 'install ok installed'; then
    fail "kestrovane is installed already: this check installs and removes it itself"
fi

removed=
remove_package() {
    [ -z "$removed" ] || return 0
    removed=1
    apt_get remove kestrovane >"$E2E_TMP/remove.log" 2>&1
}
# The package goes again whatever happens below; then lib.sh's own clean-up.
trap 'rc=$?; set +e; remove_package; (exit $rc); e2e_cleanup' EXIT

note "apt-get install ./$(basename "$DEB")"
apt_get install "$DEB" >"$E2E_TMP/install.log" 2>&1 || { cat "$E2E_TMP/install.log" >&2; fail "apt-get install failed"; }
[ -x /usr/bin/kestrovane ] && [ -x /usr/bin/kestrovane-setup ] || fail "the programs are not in /usr/bin"
man -w kestrovane >/dev/null || fail "man kestrovane finds no page"

start_display
mkdir -p "$E2E_TMP/home" "$E2E_TMP/runtime"
chmod 700 "$E2E_TMP/runtime"
E2E_APP=/usr/bin/kestrovane
# start_app gives the launcher HOME and the XDG folders in the test's folder.
E2E_APP_DIR=$E2E_TMP/home/.local/state/kestrovane
CONFIG=$E2E_TMP/home/.config/kestrovane
start_app
win=$(wait_for_window "Kestrovane Version 1.1.31")
wait_log "LoadClipsFromFile"
log_has "App Path: $CONFIG/" || fail "the launcher does not name the user's folder: $(log_text | head -n3)"
cmp -s /usr/share/kestrovane/Kestrovane.clip "$CONFIG/Kestrovane.clip" ||
    fail "the first start did not copy the sample clips file to $CONFIG"
focus_window "$win"
xdotool type --delay 20 hi
xdotool key Return
wait_log " - Info: ExecuteCommand: hi"
# The reply, read from the console through the clipboard.
xdotool key ctrl+a ctrl+c
console_has_reply() {
    timeout 5 xclip -o -selection clipboard 2>/dev/null | grep -qx "Hello there!"
}
wait_until 10 console_has_reply || fail "no reply to \"hi\" in the console"
xdotool type --delay 20 exit
xdotool key Return
wait_app_exit 20
[ "$APP_RC" -eq 0 ] || fail "the launcher ended with status $APP_RC"
for f in Kestrovane.log Kestrovane.sys Kestrovane.clip; do
    [ ! -e "/usr/bin/$f" ] || fail "the launcher wrote /usr/bin/$f"
done

note "apt-get remove kestrovane"
remove_package || { cat "$E2E_TMP/remove.log" >&2; fail "apt-get remove failed"; }
[ ! -e /usr/bin/kestrovane ] || fail "/usr/bin/kestrovane is still there after the removal"
note "the package installs, runs from the user's folders and goes again"
