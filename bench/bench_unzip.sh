#!/usr/bin/env bash
# The unpack benchmark (kv_unzip against bsdtar and unzip); see scripts/bench-unzip.sh.
exec "$(dirname "$0")/../scripts/bench-unzip.sh" "$@"
