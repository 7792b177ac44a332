#!/usr/bin/env bash
# Makes the Windows distribution folder build/windows/dist: setup.exe, Setup.info, SetupFiles.zip
# (Kestrovane.exe and the sample clips file) and UpdateFiles.zip (Kestrovane.exe).
# The first run on a machine also builds Qt for Windows (see scripts/windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh "$@"
echo "Windows distribution: $PWD/build/windows/dist"
ls -l build/windows/dist
