#!/usr/bin/env bash
# Builds the Debian package build/<preset>/kestrovane_<version>_<arch>.deb from the programs of a
# configured build (default: release) and prints its path: both programs in /usr/bin (kestrovane,
# kestrovane-setup), the desktop entry, the hicolor icons, the AppStream metadata, the manual
# pages, the sample clips file, the copyright file and the changelog. The dependencies are those
# dpkg-shlibdeps finds for the two programs.
# Usage: scripts/package-deb.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
build=build/$preset
[ -f "$build/build.ninja" ] || { echo "No configured build in $build (scripts/build.sh $preset)" >&2; exit 1; }
cmake --build "$build" --target Kestrovane setup >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }
deb=$build/kestrovane_${version}_${arch}.deb
work=$build/deb
root=$work/root
rm -rf "$work" "$deb"
mkdir -p "$root/DEBIAN"

# Programs, stripped as Debian ships them.
install -d "$root/usr/bin"
install -m 0755 "$build/launcher/Kestrovane" "$root/usr/bin/kestrovane"
install -m 0755 "$build/installer/setup" "$root/usr/bin/kestrovane-setup"
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$root/usr/bin/kestrovane" "$root/usr/bin/kestrovane-setup"

share=$root/usr/share
install -D -m 0644 launcher/Kestrovane.clip "$share/kestrovane/Kestrovane.clip"
install -d "$share/applications"
sed 's/@KV_DESKTOP_EXEC@/kestrovane/' dist/kestrovane.desktop.in >"$share/applications/kestrovane.desktop"
chmod 0644 "$share/applications/kestrovane.desktop"
install -D -m 0644 dist/kestrovane.svg "$share/icons/hicolor/scalable/apps/kestrovane.svg"
for png in dist/icons/kestrovane-*.png; do
  size=${png##*-}; size=${size%.png}
  install -D -m 0644 "$png" "$share/icons/hicolor/${size}x${size}/apps/kestrovane.png"
done
install -D -m 0644 dist/org.example.Kestrovane.metainfo.xml \
    "$share/metainfo/org.example.Kestrovane.metainfo.xml"
install -d "$share/man/man1"
for page in dist/man/kestrovane.1 dist/man/kestrovane-setup.1; do
  gzip -9nc "$page" >"$share/man/man1/$(basename "$page").gz"
done
install -d "$share/doc/kestrovane"
install -m 0644 dist/deb/copyright "$share/doc/kestrovane/copyright"
gzip -9nc dist/deb/changelog >"$share/doc/kestrovane/changelog.gz"
chmod 0644 "$share"/man/man1/*.gz "$share/doc/kestrovane/changelog.gz"

# dpkg-shlibdeps reads debian/control of the folder it runs in.
mkdir -p "$work/debian"
printf 'Source: kestrovane\n\nPackage: kestrovane\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e root/usr/bin/kestrovane -e root/usr/bin/kestrovane-setup \
    2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
rm -rf "$work/debian"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: kestrovane
Version: $version
Architecture: $arch
Maintainer: Morvendal <kestrovane@example.org>
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Homepage: https://example.org/kestrovane
Description: keyboard launcher: type a word, press Enter
 Kestrovane is a one-window keyboard launcher. Type a word on the last line
 of its console and press Enter: built-in words are answered in the console,
 every other word is looked up in the user's clips file, where each word
 starts a program, opens an address or a document, or copies a stored text to
 the clipboard. A global hotkey brings the window back to the front.
 .
 The package also holds kestrovane-setup, the install wizard that ships the
 launcher on other systems.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
