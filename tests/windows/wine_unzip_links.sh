#!/usr/bin/env bash
# The unpacker under Wine never follows a link already in the install folder: Unix symbolic
# links, made here from the Linux side, are what Wine's programs meet as links (Wine cannot make
# Windows ones). A link as a folder on the way refuses the run; a link at a file's own name is
# replaced by the file. Nothing outside the install folder changes.
# Usage: wine_unzip_links.sh <wine loader> <kv_unzip_probe.exe>
set -euo pipefail
WINE=$1 PROBE=$2
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kv-wine-links.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
win() { printf 'Z:%s' "$1" | tr / '\\'; } # Wine maps / to Z:

# run <archive> <output folder>: the probe's answer.
run() { { "$WINE" "$PROBE" "$(win "$1")" "$(win "$2")" 2>/dev/null || true; } | tr -d '\r'; }

mkdir -p "$TMP/outside" "$TMP/out" "$TMP/payload/link" "$TMP/payload2"
echo sentinel >"$TMP/outside/keep.txt"
echo evil >"$TMP/payload/link/evil.txt"
(cd "$TMP/payload" && zip -qr "$TMP/through.zip" link)
ln -s "$TMP/outside" "$TMP/out/link"
answer=$(run "$TMP/through.zip" "$TMP/out")
[[ $answer == "ERROR Unable to create file "* ]] || fail "a link on the way was followed: $answer"
[ "$(ls "$TMP/outside")" = keep.txt ] || fail "something was written outside: $(ls "$TMP/outside")"

echo new >"$TMP/payload2/keep.txt"
(cd "$TMP/payload2" && zip -q "$TMP/replace.zip" keep.txt)
ln -s "$TMP/outside/keep.txt" "$TMP/out/keep.txt"
answer=$(run "$TMP/replace.zip" "$TMP/out")
[ "$answer" = "OK 1" ] || fail "replacing a link failed: $answer"
[ ! -L "$TMP/out/keep.txt" ] && [ "$(cat "$TMP/out/keep.txt")" = new ] ||
    fail "the link was not replaced by the file"
[ "$(cat "$TMP/outside/keep.txt")" = sentinel ] || fail "the file behind the link was written"
echo PASS
