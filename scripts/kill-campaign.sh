#!/usr/bin/env bash
# The installer's kill harness: install, update (files changed and unchanged, one kept under
# Keep=, a file of the user's in the folder), uninstall, and the recovery run itself, each killed
# with SIGKILL at the N-th call of one kind of system call (strace -e inject=...:signal=KILL:when=N;
# kinds: openat, rename, unlink, fsync, write, mkdir), for every N in turn (--full) or a sample of
# them. After each kill a recovery run and the next good run are checked: every component (files,
# list, record, shortcut, menu entry, autostart entry) wholly as before or as after a complete
# run, no file of the user's lost inside or outside the folder, no debris (.kvunzip-*, temporary
# files of setup's writers, $TMPDIR/kestrovane-setup-*) once the next run is through, and no
# lock-out. Each fault is printed with its reproduction (scenario, kind, N). Exit 1 on any fault.
# Linux only: strace does not exist under Wine.
#
# Usage: scripts/kill-campaign.sh [--full] [--sample K] [--kinds a,b] [--scenarios a,b]
#                                 [--jobs J] [--seed S] [--build DIR] [--json FILE] [--keep]
#   --full        every N from 1 to the number of calls the run makes (about 3 minutes on 2 cores)
#   --sample K    K values of N per scenario and kind, half of them in the run's last third
#                 (the default, K=40: ./test.sh's sweep, about 2 minutes on 2 cores)
#   --scenarios   install,update,uninstall,recovery (all by default)
#   --build DIR   where setup is built (build/release)
#   --keep        keep the worlds in the work folder for a look afterwards
# Reproducing one fault: scripts/kill-campaign.sh --scenarios update --kinds rename --at 17
set -euo pipefail
cd "$(dirname "$0")/.."
command -v strace >/dev/null || { echo "strace is missing (scripts/deps.sh test)"; exit 1; }
command -v zip >/dev/null || { echo "zip is missing (scripts/deps.sh test)"; exit 1; }

build=build/release
keep=0
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --full) args+=(--mode full); shift ;;
    --keep) keep=1; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done
setup=$build/installer/setup
[ -x "$setup" ] || { echo "no $setup: build first (scripts/build.sh release)"; exit 1; }
base=$(mktemp -d "${TMPDIR:-/tmp}/kill-campaign.XXXXXX")
if [ "$keep" -eq 1 ]; then
  echo "The worlds stay in $base"
else
  trap 'rm -rf "$base"' EXIT
fi
python3 scripts/kill-campaign.py --setup "$PWD/$setup" --base "$base" "${args[@]}"
