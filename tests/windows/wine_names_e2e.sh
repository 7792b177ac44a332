#!/usr/bin/env bash
# The one name rule under Wine, for the Wine user "Jörg", through setup.exe's silent runs:
#   --check and the install agree: the Übung.txt/übung.txt pair, Docs/a.txt beside DOCS/b.txt
#   and a name of 256 characters are refused by both, nothing installed
#   an archive of bsdtar's names ("./x"): an update keeps the user's changed readme.txt as
#   readme.txt.bak, and Keep= keeps Kestrovane.clip even when the update spells it in capitals
#   an archive that brings notes.txt.bak itself: a --force install keeps the user's notes.txt
#   under a free name it tells, and the uninstall puts it back under its own name
#   a list that names Übung.txt and übung.txt (as an earlier setup wrote it): the uninstall takes
#   the last entry, removes the file and keeps nothing
# Usage: wine_names_e2e.sh <dist folder> <wine loader> <wineserver>
DIST=$1 WINE=$2 WINESERVER=$3
source "$(dirname "$0")/winelib.sh"
export USER=Jörg LOGNAME=Jörg

wine_boot
WORK=$E2E_TMP/dist
mkdir -p "$WORK"
cp "$DIST/setup.exe" "$DIST/Setup.info" "$WORK/"
C=$WINEPREFIX/drive_c

# zip_of <archive> <name> <content> [<name> <content>...]: the names exactly as given.
zip_of() {
    python3 - "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in zip(sys.argv[2::2], sys.argv[3::2]):
        z.writestr(name, data)
PY
}

files_in() { [ -d "$1" ] && (cd "$1" && find . -type f | sort) || true; }

long=$(printf 'n%.0s' $(seq 256))
row=0
for pair in "Übung.txt übung.txt" "Docs/a.txt DOCS/b.txt" "ok.txt $long.txt"; do
    row=$((row + 1))
    read -r first second <<<"$pair"
    note "--check and the install over $first beside ${second:0:24}"
    zip_of "$WORK/SetupFiles.zip" Kestrovane.exe program "$first" one "$second" two
    setup --check SetupFiles.zip
    [ "$RC" -ne 0 ] || fail "--check passed $first beside $second"
    tr -d '\r' <"$E2E_TMP/out" | grep -q "Cannot unzip item" || fail "--check names no entry: $(cat "$E2E_TMP/out")"
    setup --silent --dir "C:\\names\\row$row" --no-shortcut --no-menu
    [ "$RC" -eq 1 ] || fail "the install of $first beside $second ended with $RC"
    [ -z "$(files_in "$C/names/row$row")" ] || fail "the refused install left: $(files_in "$C/names/row$row")"
done

note "bsdtar's ./ names: an update keeps the user's changes"
zip_of "$WORK/SetupFiles.zip" ./Kestrovane.exe program ./readme.txt "first readme" \
    ./Kestrovane.clip "sample clips"
setup --silent --dir 'C:\names\dots' --no-shortcut --no-menu
[ "$RC" -eq 0 ] || fail "the install ended with $RC: $(cat "$E2E_TMP/err.txt")"
INSTALL=$C/names/dots
printf 'my readme' >"$INSTALL/readme.txt"
printf 'my clips' >"$INSTALL/Kestrovane.clip"
zip_of "$WORK/UpdateFiles.zip" ./Kestrovane.exe program2 ./readme.txt "second readme" \
    ./KESTROVANE.CLIP "sample clips 2"
setup --silent --update --dir 'C:\names\dots'
[ "$RC" -eq 0 ] || fail "the update ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ "$(cat "$INSTALL/readme.txt")" = "second readme" ] || fail "readme.txt: $(cat "$INSTALL/readme.txt")"
[ "$(cat "$INSTALL/readme.txt.bak")" = "my readme" ] || fail "the user's readme is not in readme.txt.bak"
clip=$(find "$INSTALL" -maxdepth 1 -iname kestrovane.clip)
[ "$(cat "$clip")" = "my clips" ] || fail "Keep= did not keep the clips: $(cat "$clip")"
setup --silent --uninstall --dir 'C:\names\dots'
[ "$RC" -eq 0 ] || fail "the uninstall ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ "$(files_in "$INSTALL" | tr '\n' ' ')" = "./Kestrovane.clip ./readme.txt.bak " ] ||
    fail "after the uninstall: $(files_in "$INSTALL")"

note "the archive brings notes.txt.bak: --force, then the uninstall puts the user's file back"
mkdir -p "$C/names/force"
printf 'my notes' >"$C/names/force/notes.txt"
zip_of "$WORK/SetupFiles.zip" Kestrovane.exe program notes.txt "shipped notes" \
    notes.txt.bak "shipped backup"
setup --silent --force --dir 'C:\names\force' --no-shortcut --no-menu
[ "$RC" -eq 0 ] || fail "the --force install ended with $RC: $(cat "$E2E_TMP/err.txt")"
told=$(tr -d '\r' <"$E2E_TMP/out" | sed -n 's/^Your file notes.txt is kept as \([^;]*\);.*/\1/p')
[ -n "$told" ] && [ "$told" != notes.txt.bak ] || fail "kept as \"$told\": $(cat "$E2E_TMP/out")"
[ "$(cat "$C/names/force/$told")" = "my notes" ] || fail "$told does not hold the user's notes"
[ "$(cat "$C/names/force/notes.txt.bak")" = "shipped backup" ] || fail "the archive's notes.txt.bak"
setup --silent --uninstall --dir 'C:\names\force'
[ "$RC" -eq 0 ] || fail "the uninstall ended with $RC: $(cat "$E2E_TMP/err.txt")"
[ "$(files_in "$C/names/force")" = "./notes.txt" ] || fail "after the uninstall: $(files_in "$C/names/force")"
[ "$(cat "$C/names/force/notes.txt")" = "my notes" ] || fail "notes.txt is not the user's"
note "a list of an earlier setup that names Übung.txt and übung.txt: the last one counts"
zip_of "$WORK/SetupFiles.zip" Kestrovane.exe program übung.txt two
setup --silent --dir 'C:\names\pair' --no-shortcut --no-menu
[ "$RC" -eq 0 ] || fail "the install ended with $RC: $(cat "$E2E_TMP/err.txt")"
LIST=$C/names/pair/setup-manifest.txt
one=$(printf one | sha256sum | cut -d' ' -f1)
awk -v line="$(printf 'file\t3\t%s\tÜbung.txt\r' "$one")" \
    '/\tübung.txt(\t[0-9a-f]+)?\r?$/ { print line } { print }' "$LIST" >"$LIST.new" &&
    mv "$LIST.new" "$LIST"
grep -q "Übung.txt" "$LIST" || fail "the list was not planted"
setup --silent --uninstall --dir 'C:\names\pair'
[ "$RC" -eq 0 ] || fail "the uninstall ended with $RC: $(cat "$E2E_TMP/err.txt")"
! tr -d '\r' <"$E2E_TMP/out" | grep -q "^Kept" || fail "the uninstall kept: $(cat "$E2E_TMP/out")"
[ -z "$(files_in "$C/names/pair")" ] || fail "after the uninstall: $(files_in "$C/names/pair")"
note "all checks passed"
