#!/usr/bin/env bash
# Times whole setup runs against the bare unpacker (kv_unzip) on the same archives, and measures
# setup's peak memory: `setup --silent` on one 1 GiB entry and on 200,000 empty files (hashing
# for the install list included), then `setup --silent --update` of those 200,000 files over the
# install. Goals: install within 1.2 x kv_unzip, update within 1.5 x its install, setup under
# 64 MiB at 200,000 entries.
#
# Usage: scripts/bench-setup.sh
#   BUILD_DIR  build folder holding bench/kv_unzip and installer/setup (default build/bench)
#   DATA_DIR   where the archives of many files are cached (default build/bench/unzip-payload)
#   RUNS       runs of each measure, interleaved; the best time and the largest memory count
#              (default 3)
#   BIG=0      skip the 1 GiB entry
#   RESULTS_DIR  where the figures are also written, as setup.json (default build/bench/results)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-archives.sh
. scripts/bench-setup-runs.sh

build=${BUILD_DIR:-build/bench}
data=${DATA_DIR:-build/bench/unzip-payload}
runs=${RUNS:-3}
bench_setup_build "$build" kv_unzip setup
tool=$build/bench/kv_unzip

mkdir -p "$data"
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-bench-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
bench_setup_dist "$work" "$build"

bench_many_zip "$data/files.zip" files

use_archive() { ln -f "$1" "$work/dist/SetupFiles.zip"; ln -f "$1" "$work/dist/UpdateFiles.zip"; }
fresh="rm -rf '$work/out' '$work/inst' '$work/home/.config' '$work/home/.local' && mkdir '$work/out'"

if [ "${BIG:-1}" != 0 ]; then
  bench_big_zip "$work"
  use_archive "$work/big.zip"
  # Interleaved, so that both meet the same spells of a busy machine.
  for _ in $(seq "$runs"); do
    bench_measure big-kv_unzip "$fresh" "$tool" "$work/big.zip" "$work/out"
    bench_measure big-setup "$fresh" "$work/dist/setup" --silent --no-shortcut --dir "$work/inst"
  done
  rm -f "$work/big.zip" "$work/dist/SetupFiles.zip" "$work/dist/UpdateFiles.zip"
fi

use_archive "$data/files.zip"
for _ in $(seq "$runs"); do
  bench_measure many-kv_unzip "$fresh" "$tool" "$data/files.zip" "$work/out"
  bench_measure many-setup "$fresh" "$work/dist/setup" --silent --no-shortcut --dir "$work/inst"
  bench_measure many-update ":" "$work/dist/setup" --silent --update --no-shortcut \
    --dir "$work/inst"
done
count=$(find "$work/inst" -mindepth 1 | wc -l)
[ "$count" -ge 201000 ] || { echo "setup placed $count entries, expected 201,000 and more" >&2; exit 1; }

results=${RESULTS_DIR:-build/bench/results}
mkdir -p "$results"
bench_best "$results/setup.json"
python3 - "$results/setup.json" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, sys
figures = json.load(open(sys.argv[1]))
best, peak = figures["best_seconds"], figures["peak_kib"]
def mib(label): return f"{peak[label] / 1024:.1f} MiB"
def verdict(ok): return "met" if ok else "not met"
print(f"\n{sys.argv[2]} processors, load average {sys.argv[3]} at the end; best of the runs\n")
print("| Measure | Goal | Measured | Met |")
print("|---|---|---|---|")
if "big-setup" in best:
    r = best["big-setup"] / best["big-kv_unzip"]
    print(f"| one 1 GiB entry: setup --silent / kv_unzip | <= 1.2 x | {best['big-setup']:.2f} s / "
          f"{best['big-kv_unzip']:.2f} s = {r:.2f} x | {verdict(r <= 1.2)} |")
    print(f"| one 1 GiB entry: peak memory setup / kv_unzip | | {mib('big-setup')} / "
          f"{mib('big-kv_unzip')} | |")
r = best["many-setup"] / best["many-kv_unzip"]
print(f"| 200,000 files: setup --silent / kv_unzip | <= 1.2 x | {best['many-setup']:.2f} s / "
      f"{best['many-kv_unzip']:.2f} s = {r:.2f} x | {verdict(r <= 1.2)} |")
r = best["many-update"] / best["many-setup"]
print(f"| 200,000 files: update / install | <= 1.5 x | {best['many-update']:.2f} s / "
      f"{best['many-setup']:.2f} s = {r:.2f} x | {verdict(r <= 1.5)} |")
m = max(peak["many-setup"], peak["many-update"])
print(f"| 200,000 files: peak memory of setup, install / update (kv_unzip) | < 64 MiB | "
      f"{mib('many-setup')} / {mib('many-update')} ({mib('many-kv_unzip')}) | {verdict(m < 65536)} |")
PY
