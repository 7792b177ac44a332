#!/usr/bin/env bash
# The licence notices of the Windows distribution: THIRD-PARTY-NOTICES.txt lies in the folder and
# in both archives (the single file's payload carries them; its install is checked under Wine),
# names every library the programs link statically besides our own and the system's, holds the
# LGPL and GPL and says where the relink archive is; and that archive links the programs again
# against the Qt prefix given: the results differ from the shipped programs in their link time
# stamps only.
# Usage: dist_notices.sh <notice> <dist folder> <relink zip> <relink address> <Qt prefix>
#        <Kestrovane.exe> <setup.exe> <setup.com>
set -euo pipefail
NOTICE=$1 DIST=$2 RELINK=$3 ADDRESS=$4 QT=$5
shift 5
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmp -s "$NOTICE" "$DIST/THIRD-PARTY-NOTICES.txt" || fail "the distribution folder lacks the notice"
for zip in SetupFiles.zip UpdateFiles.zip; do
    unzip -p "$DIST/$zip" THIRD-PARTY-NOTICES.txt | cmp -s - "$NOTICE" ||
        fail "$zip does not carry the notice"
done
unzip -p "$RELINK" THIRD-PARTY-NOTICES.txt | cmp -s - "$NOTICE" || fail "the relink archive lacks the notice"

grep -qF "$ADDRESS" "$NOTICE" || fail "the notice does not say where the relink archive is ($ADDRESS)"
grep -q "^ *GNU LESSER GENERAL PUBLIC LICENSE$" "$NOTICE" || fail "the notice lacks the LGPL"
grep -q "^ *GNU GENERAL PUBLIC LICENSE$" "$NOTICE" || fail "the notice lacks the GPL the LGPL refers to"

# Each static library of the link commands that is not ours is one the notice names.
unzip -q "$RELINK" -d "$tmp/relink"
libraries=$(grep -oE "(\"\\\$QT\"/'[^']*\\.a'|lib/lib[a-z0-9_]+\\.a)" "$tmp/relink/relink.sh" |
    sed -E "s|^\"\\\$QT\"/'||; s|'$||" | xargs -n1 basename | sort -u)
[ -n "$libraries" ] || fail "relink.sh names no library"
for lib in $libraries; do
    case $lib in
    libQt6BundledHarfbuzz.a) word=HarfBuzz ;;
    libQt6BundledLibpng.a) word=libpng ;;
    libQt6BundledPcre2.a) word=PCRE2 ;;
    libQt6BundledZLIB.a) word="zlib (Qt's copy)" ;;
    libQt6*.a | libq*.a) word="Qt " ;; # Qt's modules and plugins
    libdeflate.a) word=libdeflate ;;
    libz.a) word=zlib ;;
    *) fail "$lib is linked into the programs and the notice check does not know it" ;;
    esac
    grep -qF -- "$word" "$NOTICE" || fail "the notice does not name $word ($lib)"
done

# Linked again: the same programs but for the time of linking (PE header, debug directory).
(cd "$tmp/relink" && sh relink.sh "$QT" >/dev/null) || fail "relink.sh failed"
for program in "$@"; do
    name=$(basename "$program")
    [ -f "$tmp/relink/out/$name" ] || fail "relink.sh made no $name"
    differing=$(cmp -l "$tmp/relink/out/$name" "$program" | wc -l || true)
    [ "$(stat -c%s "$tmp/relink/out/$name")" = "$(stat -c%s "$program")" ] && [ "$differing" -le 8 ] ||
        fail "the relinked $name differs from the shipped one in $differing bytes"
done
echo "ok: the notice in the folder and both archives; $(wc -w <<<"$libraries") libraries named; relinked"
