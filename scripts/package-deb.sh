#!/usr/bin/env bash
# Builds the Debian package <build>/kestrovane_<version>_<arch>.deb (default build:
# build/package) and prints its path. The launcher is configured and built there with Debian's build flags
# (dpkg-buildflags, hardening=+all: stack protector, FORTIFY, -z relro -z now) and installed with
# the same cmake --install a packager uses (DESTDIR, prefix /usr, stripped): the program in
# /usr/lib/kestrovane with the link /usr/bin/kestrovane, the sample clips file, the desktop entry,
# the icons, the AppStream metadata and the manual page. The script adds what dh would: the
# compressed manual page and changelog, the copyright file and the control file, whose Depends
# are what dpkg-shlibdeps finds for the program.
# Reproducible: every time stamp is SOURCE_DATE_EPOCH, by default the last commit's time, so two
# builds of one commit give the same bytes.
# Usage: scripts/package-deb.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-common.sh
build=${1:-build/package}
package_build "$build"

arch=$(dpkg --print-architecture)
deb=$build/kestrovane_${KV_VERSION}_${arch}.deb
work=$build/deb-root
root=$work/root
rm -rf "$work" "$deb"
mkdir -p "$root/DEBIAN"
package_install "$build" "$root"

share=$root/usr/share
# As dh_strip leaves a program: no compiler comment.
objcopy --remove-section=.comment "$root/$KV_APP_PATH/Kestrovane"
install -D -m 0644 dist/deb/lintian-overrides "$share/lintian/overrides/kestrovane"
gzip -9n "$share/man/man1/kestrovane.1"
install -D -m 0644 dist/deb/copyright "$share/doc/kestrovane/copyright"
gzip -9nc dist/deb/changelog >"$share/doc/kestrovane/changelog.gz"
chmod 0644 "$share/doc/kestrovane/changelog.gz"

# dpkg-shlibdeps reads debian/control of the folder it runs in.
mkdir -p "$work/debian"
printf 'Source: kestrovane\n\nPackage: kestrovane\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e "root/$KV_APP_PATH/Kestrovane" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
rm -rf "$work/debian"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: kestrovane
Version: $KV_VERSION
Architecture: $arch
Maintainer: Morvendal <kestrovane@example.org>
Installed-Size: $size
Depends: $depends, qt6-wayland
Recommends: xdg-utils
Suggests: x-terminal-emulator
Section: utils
Priority: optional
Homepage: https://example.org/kestrovane
Description: keyboard launcher: type a word, press Enter
 Kestrovane is a one-window keyboard launcher. Type a word on the last line
 of its console and press Enter: built-in words are answered in the console,
 every other word is looked up in the user's clips file, where each word
 starts a program, opens an address or a document, or copies a stored text to
 the clipboard. A global hotkey brings the window back to the front.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
package_normalize "$root"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
