#!/usr/bin/env bash
# Makes the Windows distribution: the folder build/windows/dist (setup.exe, Setup.info,
# SetupFiles.zip with Kestrovane.exe and the sample clips file, UpdateFiles.zip with Kestrovane.exe),
# the single file build/windows/Kestrovane-setup-<version>.exe that holds all four, the relink
# archive build/windows/Kestrovane-relink-<version>.zip (the LGPL's, for the static Qt) and the
# winget manifests in build/windows/winget/manifests/ (set -DKV_WINGET_URL_BASE=<address>, or the
# environment variable of that name, to where the files are published). The first run on a
# machine also builds Qt for Windows (see scripts/windows-deps.sh).
# With KV_SIGN_CERT and KV_SIGN_KEY (a code-signing certificate and its private key; optional
# KV_SIGN_PASS for an encrypted key and KV_SIGN_TIMESTAMP, an RFC 3161 time-stamping server),
# Kestrovane.exe, setup.exe, setup.com and the single file are signed (scripts/windows-sign.sh,
# windows/Signing.cmake); without them the programs are built unsigned.
set -euo pipefail
cd "$(dirname "$0")/.."
sign=(-DKV_SIGN_CERT="${KV_SIGN_CERT:-}" -DKV_SIGN_KEY="${KV_SIGN_KEY:-}"
      -DKV_SIGN_TIMESTAMP="${KV_SIGN_TIMESTAMP:-}")
for file in "${KV_SIGN_CERT:-}" "${KV_SIGN_KEY:-}"; do
  [ -z "$file" ] || [ -f "$file" ] || { echo "No such file: $file" >&2; exit 1; }
done
# Full paths: the build runs in its own folder.
[ -z "${KV_SIGN_CERT:-}" ] || sign[0]=-DKV_SIGN_CERT=$(realpath "$KV_SIGN_CERT")
[ -z "${KV_SIGN_KEY:-}" ] || sign[1]=-DKV_SIGN_KEY=$(realpath "$KV_SIGN_KEY")
scripts/windows-build.sh "${sign[@]}" "$@"
echo "Windows distribution: $PWD/build/windows/dist"
ls -l build/windows/dist
echo "Single-file installer, relink archive and winget manifests:"
ls -l build/windows/Kestrovane-setup-*.exe build/windows/Kestrovane-relink-*.zip
find build/windows/winget -type f | sort
if [ -f build/windows/winget/NOT-PUBLISHABLE.txt ]; then
  echo "The winget manifests are not publishable:"
  cat build/windows/winget/NOT-PUBLISHABLE.txt
fi
[ -z "${KV_SIGN_CERT:-}" ] || echo "Signed with $KV_SIGN_CERT (check: osslsigncode verify -in <file>)"
