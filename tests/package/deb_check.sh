#!/usr/bin/env bash
# Checks the Debian package as a user's system would take it: lintian (no errors or warnings),
# its fields, the AppStream metadata, the desktop entry, the hardening of the program; then
# installs it with apt-get, starts the installed launcher as a second user (nobody, through
# setpriv) on a private X server, types "hi" and finds the answer in the log in that user's state
# folder (not beside the program, which is the system's), and removes the package again. Changes
# the system: meant for a throw-away machine (CI runs as root).
# Usage: deb_check.sh <package.deb>
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/desktop_checks.sh"
DEB=$(realpath "$1")
[ -f "$DEB" ] || fail "no package $DEB"
VERSION=$(dpkg-deb -f "$DEB" Version)

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}

note "lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$DEB" || fail "lintian reports errors or warnings"
tags=$(lintian --tag-display-limit 0 -I "$DEB" 2>/dev/null || true)
for tag in hardening-no-fortify-functions hardening-no-bindnow hardening-no-relro; do
    ! grep -q "$tag" <<<"$tags" || fail "lintian: $tag"
done

note "package fields and contents"
[ "$(dpkg-deb -f "$DEB" Recommends)" = xdg-utils ] || fail "Recommends is not xdg-utils"
[ "$(dpkg-deb -f "$DEB" Suggests)" = x-terminal-emulator ] || fail "Suggests is not x-terminal-emulator"
depends=$(dpkg-deb -f "$DEB" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt Widgets: $depends"
! grep -qE 'libssl|libdeflate|libzip' <<<"$depends" || fail "Depends names setup's libraries: $depends"
contents=$E2E_TMP/contents
dpkg-deb -x "$DEB" "$contents"
for f in usr/lib/kestrovane/Kestrovane usr/share/applications/org.example.kestrovane.desktop \
    usr/share/icons/hicolor/scalable/apps/kestrovane.svg \
    usr/share/icons/hicolor/48x48/apps/kestrovane.png \
    usr/share/metainfo/org.example.kestrovane.metainfo.xml usr/share/man/man1/kestrovane.1.gz \
    usr/share/doc/kestrovane/copyright usr/share/kestrovane/Kestrovane.clip; do
    [ -f "$contents/$f" ] || fail "the package lacks /$f"
done
# Our terms, and where the third-party terms are: Qt's LGPL and the Windows build's notices.
copyright=$contents/usr/share/doc/kestrovane/copyright
grep -q "^ All rights reserved\.$" "$copyright" || fail "the copyright file lacks our own terms"
for word in "Qt 6" /usr/share/common-licenses/LGPL-3 libdeflate zlib THIRD-PARTY-NOTICES.txt; do
    grep -qF -- "$word" "$copyright" || fail "the copyright file does not name $word"
done
[ "$(readlink "$contents/usr/bin/kestrovane")" = ../lib/kestrovane/Kestrovane ] ||
    fail "/usr/bin/kestrovane is no link to the program"
listing=$(dpkg-deb -c "$DEB")
left=$(grep -i setup <<<"$listing" || true)
[ -z "$left" ] || fail "the package holds setup: $left"
program=$contents/usr/lib/kestrovane/Kestrovane
# Read whole first: grep -q would end the pipe early.
dynamic=$(readelf -d "$program") segments=$(readelf -lW "$program") symbols=$(readelf --dyn-syms -W "$program")
grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
grep -q GNU_RELRO <<<"$segments" || fail "the program has no RELRO"
grep -q __stack_chk_fail <<<"$symbols" || fail "the program has no stack protector"

note "AppStream metadata and desktop entry"
check_metainfo_and_desktop "$contents/usr/share/metainfo/org.example.kestrovane.metainfo.xml" \
    "$contents/usr/share/applications/org.example.kestrovane.desktop" "$VERSION"
# man's own check: warnings of the formatter (bad requests, lines it cannot fill) are faults.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$contents/usr/share/man/man1/kestrovane.1.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "manual page kestrovane: $warnings"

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
[ -x /usr/bin/kestrovane ] || fail "no /usr/bin/kestrovane"
man -w kestrovane >/dev/null || fail "man kestrovane finds no page"

[ ! -e /usr/bin/kestrovane-setup ] || fail "/usr/bin/kestrovane-setup is there"

start_display
USER_ID=65534
chmod 755 "$E2E_TMP"
HOME_DIR=$E2E_TMP/user
mkdir -p "$HOME_DIR" "$E2E_TMP/user-runtime"
chown $USER_ID:$USER_ID "$HOME_DIR" "$E2E_TMP/user-runtime"
chmod 700 "$E2E_TMP/user-runtime"
E2E_APP_DIR=$HOME_DIR/.local/state/kestrovane # where lib.sh reads the log
CONFIG=$HOME_DIR/.config/kestrovane
(cd / && setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
    HOME="$HOME_DIR" XDG_RUNTIME_DIR="$E2E_TMP/user-runtime" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 LANGUAGE= kestrovane 2>>"$E2E_TMP/app.err") &
APP_PID=$!
win=$(wait_for_window "Kestrovane Version $VERSION")
wait_log "LoadClipsFromFile"
log_has "App Path: $CONFIG/" || fail "the launcher does not name the user's folder: $(log_text | head -n3)"
cmp -s /usr/share/kestrovane/Kestrovane.clip "$CONFIG/Kestrovane.clip" ||
    fail "the first start did not copy the sample clips file to $CONFIG"
wm_class=$(xprop -id "$win" WM_CLASS)
[ "$wm_class" = 'WM_CLASS(STRING) = "kestrovane", "Kestrovane"' ] || fail "WM_CLASS is $wm_class"
answers_hi "$win"
xdotool type --delay 20 exit
xdotool key Return
wait_app_exit 20
[ "$APP_RC" -eq 0 ] || fail "the launcher ended with status $APP_RC"
for f in Kestrovane.log Kestrovane.sys Kestrovane.clip; do
    [ ! -e "/usr/lib/kestrovane/$f" ] && [ ! -e "/usr/bin/$f" ] || fail "the launcher wrote $f beside the program"
done

note "apt-get remove kestrovane"
remove_package || { cat "$E2E_TMP/remove.log" >&2; fail "apt-get remove failed"; }
[ ! -e /usr/bin/kestrovane ] || fail "/usr/bin/kestrovane is still there after the removal"
note "the package installs, runs from the user's folders and goes again"
