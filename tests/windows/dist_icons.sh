#!/usr/bin/env bash
# Every program of the Windows distribution carries an icon of its own, as Explorer looks for it:
# an icon group resource, read with icoutils' wrestool.
# Usage: dist_icons.sh <program.exe>...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <program.exe>..." >&2; exit 2; }
for program in "$@"; do
    groups=$(wrestool -l --type=group_icon "$program")
    [ -n "$groups" ] || { echo "FAIL: no icon in $program" >&2; exit 1; }
    # The icon group names images that are really there, the 32-pixel one among them.
    sizes=$(wrestool -x --type=group_icon "$program" | icotool -l - 2>/dev/null)
    grep -q -- "--width=32 --height=32" <<<"$sizes" ||
        { echo "FAIL: no 32-pixel icon in $program: $sizes" >&2; exit 1; }
    echo "ok: $(basename "$program"): $groups"
done
