#!/usr/bin/env bash
# Configures (once) and builds one preset: scripts/build.sh <preset> [extra cmake -D options...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1; shift
dir=build/$preset
if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake --preset "$preset" "$@" >/dev/null
fi
cmake --build "$dir"
