#!/usr/bin/env bash
# Builds the RPM <build>/kestrovane-<version>-1.<arch>.rpm (default build: build/package, the
# Debian package's) with rpmbuild (Debian's rpm package) and prints its path. The launcher is
# built there as for the Debian package (scripts/package-common.sh: the hardening flags), and the
# spec, dist/rpm/kestrovane.spec, installs it with cmake --install. Its requirements are what rpm finds
# in the program (the Qt and C++ libraries by soname). Time stamps come from SOURCE_DATE_EPOCH
# (the last commit's time by default).
# Usage: scripts/package-rpm.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-common.sh
build=${1:-build/package}
package_build "$build"
command -v rpmbuild >/dev/null || { echo "rpmbuild is missing (scripts/deps.sh test installs rpm)" >&2; exit 1; }

top=$(realpath "$build")/rpmbuild
rm -rf "$top"
mkdir -p "$top"
rpmbuild -bb dist/rpm/kestrovane.spec \
    --define "_topdir $top" \
    --define "kv_version $KV_VERSION" \
    --define "kv_build $(realpath "$build")" \
    --define "kv_changelog_date $(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a %b %d %Y')" \
    --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" \
    --define "_buildhost reproducible" >&2
rpm=$(find "$top/RPMS" -name "kestrovane-$KV_VERSION-1.*.rpm" | head -n1)
[ -n "$rpm" ] || { echo "rpmbuild made no package" >&2; exit 1; }
mv "$rpm" "$build/"
echo "$build/$(basename "$rpm")"
