#!/usr/bin/env bash
# Makes the Windows distribution: the folder build/windows/dist (setup.exe, Setup.info,
# SetupFiles.zip with Kestrovane.exe and the sample clips file, UpdateFiles.zip with Kestrovane.exe),
# the single file build/windows/Kestrovane-setup-<version>.exe that holds all four, and its winget
# manifest in build/windows/winget/ (set -DKV_WINGET_URL_BASE=<address> to where the file is
# published). The first run on a machine also builds Qt for Windows (see scripts/windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh "$@"
echo "Windows distribution: $PWD/build/windows/dist"
ls -l build/windows/dist
echo "Single-file installer and its winget manifest:"
ls -l build/windows/Kestrovane-setup-*.exe build/windows/winget
