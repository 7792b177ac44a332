#!/usr/bin/env bash
# Whole setup runs against the bare unpacker, and setup's peak memory; see scripts/bench-setup.sh.
exec "$(dirname "$0")/../scripts/bench-setup.sh" "$@"
