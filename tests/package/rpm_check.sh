#!/usr/bin/env bash
# Checks the RPM: rpmlint (no errors; dist/rpm/rpmlint.toml names what it may not say and why),
# the files it installs (the launcher alone, no setup), its requirements (the libraries rpm found
# in the program, none of setup's) and its fields, the AppStream metadata and the desktop entry.
# Installs nothing: Debian's rpm keeps no database of this system's files.
# Usage: rpm_check.sh <package.rpm>
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/desktop_checks.sh"
RPM=$(realpath "$1")
ROOT=$(realpath "$(dirname "$0")/../..")
[ -f "$RPM" ] || fail "no package $RPM"

note "rpmlint"
lint=$(rpmlint -c "$ROOT/dist/rpm/rpmlint.toml" "$RPM" 2>&1) || true
echo "$lint" | tail -n +2
grep -qE ' 0 errors, ' <<<"$lint" || fail "rpmlint reports errors"

note "files"
files=$(rpm -qlp "$RPM" 2>/dev/null)
echo "$files"
expected="/usr/bin/kestrovane
/usr/lib/kestrovane
/usr/lib/kestrovane/Kestrovane
/usr/share/applications/org.example.kestrovane.desktop
/usr/share/icons/hicolor/128x128/apps/kestrovane.png
/usr/share/icons/hicolor/16x16/apps/kestrovane.png
/usr/share/icons/hicolor/256x256/apps/kestrovane.png
/usr/share/icons/hicolor/32x32/apps/kestrovane.png
/usr/share/icons/hicolor/48x48/apps/kestrovane.png
/usr/share/icons/hicolor/64x64/apps/kestrovane.png
/usr/share/icons/hicolor/scalable/apps/kestrovane.svg
/usr/share/kestrovane
/usr/share/kestrovane/Kestrovane.clip
/usr/share/man/man1/kestrovane.1.gz
/usr/share/metainfo/org.example.kestrovane.metainfo.xml"
# rpm's links from the program's build ID (/usr/lib/.build-id), as every RPM of a program has.
listed=$(grep -v '^/usr/lib/.build-id' <<<"$files")
[ "$listed" = "$expected" ] || fail "the package's files differ from the list: $(diff <(echo "$expected") <(echo "$listed"))"

note "requirements"
requires=$(rpm -qp --requires "$RPM" 2>/dev/null)
echo "$requires" | grep -v '^rpmlib('
grep -qx 'libQt6Widgets.so.6()(64bit)' <<<"$requires" || fail "no requirement of Qt Widgets"
! grep -qE 'libssl|libcrypto|libzip|libdeflate' <<<"$requires" || fail "requirements of setup's libraries"
[ "$(rpm -qp --recommends "$RPM" 2>/dev/null)" = xdg-utils ] || fail "it does not recommend xdg-utils"
provides=$(rpm -qp --provides "$RPM" 2>/dev/null)
grep -qx 'application(org.example.kestrovane.desktop)' <<<"$provides" ||
    fail "no application() provide for the desktop entry: $provides"
VERSION=$(rpm -qp --qf '%{VERSION}' "$RPM" 2>/dev/null)

note "AppStream metadata and desktop entry"
contents=$E2E_TMP/contents
mkdir -p "$contents"
(cd "$contents" && rpm2cpio "$RPM" | cpio -idm --quiet) || fail "rpm2cpio cannot unpack the package"
[ "$(readlink "$contents/usr/bin/kestrovane")" = ../lib/kestrovane/Kestrovane ] ||
    fail "/usr/bin/kestrovane is no link to the program"
check_metainfo_and_desktop "$contents/usr/share/metainfo/org.example.kestrovane.metainfo.xml" \
    "$contents/usr/share/applications/org.example.kestrovane.desktop" "$VERSION"
echo "PASS"
