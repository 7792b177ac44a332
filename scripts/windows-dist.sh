#!/usr/bin/env bash
# Makes the Windows distribution: the folder build/windows/dist (setup.exe, Setup.info,
# SetupFiles.zip with Kestrovane.exe and the sample clips file, UpdateFiles.zip with Kestrovane.exe),
# the single file build/windows/Kestrovane-setup-<version>.exe that holds all four, the relink
# archive build/windows/Kestrovane-relink-<version>.zip (the LGPL's, for the static Qt) and the
# winget manifests in build/windows/winget/manifests/ (set -DKV_WINGET_URL_BASE=<address>, or the
# environment variable of that name, to where the files are published). The first run on a
# machine also builds Qt for Windows (see scripts/windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh "$@"
echo "Windows distribution: $PWD/build/windows/dist"
ls -l build/windows/dist
echo "Single-file installer, relink archive and winget manifests:"
ls -l build/windows/Kestrovane-setup-*.exe build/windows/Kestrovane-relink-*.zip
find build/windows/winget -type f | sort
if [ -f build/windows/winget/NOT-PUBLISHABLE.txt ]; then
  echo "The winget manifests are not publishable:"
  cat build/windows/winget/NOT-PUBLISHABLE.txt
fi
