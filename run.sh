#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (Debian packages), builds in Release and starts the launcher.
#   ./run.sh          starts the launcher
#   ./run.sh setup    starts the installer from the ready-to-ship folder build/release/dist
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
scripts/build.sh release
case "${1:-launcher}" in
  setup) exec build/release/dist/setup ;;
  *) exec build/release/launcher/Kestrovane ;;
esac
