#!/usr/bin/env bash
# Signs Windows programs in place with an Authenticode signature (osslsigncode, SHA-256): the
# certificate (PEM, or DER; with its chain for a real one) in KV_SIGN_CERT, its private key in
# KV_SIGN_KEY (PEM or DER; KV_SIGN_PASS when it is encrypted), and, when KV_SIGN_TIMESTAMP names
# an RFC 3161 time-stamping server, a countersignature from it, so that the signature stays valid
# after the certificate expires. The build calls it for each program (windows/Signing.cmake); a
# single-file installer is signed after its payload is appended.
# Usage: scripts/windows-sign.sh <program.exe>...
set -euo pipefail
: "${KV_SIGN_CERT:?KV_SIGN_CERT names no certificate}" "${KV_SIGN_KEY:?KV_SIGN_KEY names no key}"
command -v osslsigncode >/dev/null || { echo "osslsigncode is needed (scripts/deps.sh)" >&2; exit 1; }
# The description Windows shows in its prompts beside the publisher.
options=(-certs "$KV_SIGN_CERT" -key "$KV_SIGN_KEY" -h sha256 -n Kestrovane)
[ -z "${KV_SIGN_PASS:-}" ] || options+=(-pass "$KV_SIGN_PASS")
[ -z "${KV_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$KV_SIGN_TIMESTAMP")
for program in "$@"; do
    signed=$program.signing
    rm -f "$signed"
    # The signature goes on a copy that replaces the program once it is whole.
    if ! osslsigncode sign "${options[@]}" -in "$program" -out "$signed" >"$signed.log" 2>&1; then
        cat "$signed.log" >&2
        rm -f "$signed" "$signed.log"
        echo "Could not sign $program" >&2
        exit 1
    fi
    rm -f "$signed.log"
    chmod --reference="$program" "$signed"
    mv -f "$signed" "$program"
done
