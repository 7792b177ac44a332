#!/usr/bin/env bash
# Signing as scripts/windows-dist.sh signs, with a throw-away certificate made by openssl:
# Kestrovane.exe, setup.exe, setup.com and the single file (after its payload) are signed with
# scripts/windows-sign.sh, each signature verifies with osslsigncode, the single file's payload
# is still found, and the signed single file installs, replaces its uninstaller and uninstalls
# under Wine (wine_single_file_e2e.sh).
# Usage: signed_single_file.sh <single file> <dist folder> <wine loader> <wineserver>
SINGLE=$1 DIST=$2 WINE=$3 WINESERVER=$4
source "$(dirname "$0")/../e2e/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
command -v osslsigncode >/dev/null || fail "osslsigncode is needed (scripts/deps.sh)"
command -v openssl >/dev/null || fail "openssl is needed"

note "a throw-away code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kestrovane test signer/O=Morvendal" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$E2E_TMP/key.pem" -out "$E2E_TMP/cert.pem" >/dev/null 2>&1 || fail "openssl req failed"
export KV_SIGN_CERT=$E2E_TMP/cert.pem KV_SIGN_KEY=$E2E_TMP/key.pem KV_SIGN_TIMESTAMP=

SIGNED=$E2E_TMP/signed
mkdir -p "$SIGNED"
cp "$DIST/setup.exe" "$DIST/setup.com" "$SINGLE" "$SIGNED/"
unzip -q "$DIST/SetupFiles.zip" Kestrovane.exe -d "$SIGNED"
NAME=$(basename "$SINGLE")

note "signed by scripts/windows-sign.sh"
for program in Kestrovane.exe setup.exe setup.com "$NAME"; do
    ! osslsigncode verify -CAfile "$KV_SIGN_CERT" -in "$SIGNED/$program" >/dev/null 2>&1 ||
        fail "$program carries a signature before signing"
    bash "$ROOT/scripts/windows-sign.sh" "$SIGNED/$program" || fail "could not sign $program"
    out=$(osslsigncode verify -CAfile "$KV_SIGN_CERT" -in "$SIGNED/$program" 2>&1) ||
        fail "the signature of $program does not verify: $out"
    grep -q "Signature verification: ok" <<<"$out" || fail "osslsigncode on $program: $out"
done
# The signature follows the payload: the archive tools still see the payload's members.
# (unzip warns of the program before the archive and of the signature after it.)
unzip -l "$SIGNED/$NAME" >"$E2E_TMP/members" 2>/dev/null || true
grep -q " SetupFiles.zip$" "$E2E_TMP/members" || fail "no payload in the signed file"

note "the signed single file installs"
# (Its screenshot stays here: the README's is the unsigned run's.)
bash "$(dirname "$0")/wine_single_file_e2e.sh" "$SIGNED/$NAME" "$DIST" "$WINE" "$WINESERVER" \
    "$E2E_TMP/screenshots" ||
    fail "the signed single file did not install and uninstall"
note "ok"
