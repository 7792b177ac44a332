#!/usr/bin/env bash
# The version check against planted mismatches: a copy of the checked-in files passes, and each
# row below (one file with another version written into it) fails, naming that file.
# Usage: version_planted.sh <repository> <launcher version> <setup version>
set -euo pipefail
ROOT=$1 LAUNCHER=$2 SETUP=$3
CHECK=$(dirname "$(realpath "$0")")/version_check.cmake
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=(windows/Setup.info dist/org.example.kestrovane.metainfo.xml dist/deb/changelog
       dist/man/kestrovane.1)
check() { cmake -DROOT="$1" -DLAUNCHER="$LAUNCHER" -DSETUP="$SETUP" -P "$CHECK" 2>&1; }

copy() {
    rm -rf "$tmp/root"
    for f in "${files[@]}"; do install -D -m 0644 "$ROOT/$f" "$tmp/root/$f"; done
}
copy
check "$tmp/root" >/dev/null || { echo "FAIL: the unchanged copy does not pass"; exit 1; }

v=${LAUNCHER//./\\.}
# <file> <sed expression planting 9.9.9>
rows=(
    "windows/Setup.info|s/^Version=$v/Version=9.9.9/"
    "dist/org.example.kestrovane.metainfo.xml|0,/<release version=\"$v\"/s//<release version=\"9.9.9\"/"
    "dist/deb/changelog|1s/($v)/(9.9.9)/"
    "dist/man/kestrovane.1|1s/Kestrovane $v/Kestrovane 9.9.9/"
    "dist/man/kestrovane.1|/^\.B \"Kestrovane $v\"/s/$v/9.9.9/"
)
failed=0
for row in "${rows[@]}"; do
    file=${row%%|*} expr=${row#*|}
    copy
    sed -i "$expr" "$tmp/root/$file"
    cmp -s "$ROOT/$file" "$tmp/root/$file" && { echo "FAIL: the row for $file planted nothing"; failed=1; continue; }
    if out=$(check "$tmp/root"); then
        echo "FAIL: 9.9.9 planted in $file passes the check"; failed=1
    elif ! grep -qF "$file: 9.9.9" <<<"$out"; then
        echo "FAIL: the check does not name $file: $out"; failed=1
    else
        echo "ok: $file with 9.9.9 fails the check"
    fi
done
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
