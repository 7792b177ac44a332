#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (preset "bench", Release) and runs them all:
# every program named bench_* in the build's bench/ folder, then every bench/*.sh script (for
# whole-process timings with hyperfine). Arguments are passed to each benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=Lookup --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/build.sh bench

echo "Machine: $(nproc) CPU, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
while IFS= read -r program; do
  echo; echo "==== $(basename "$program")"
  "$program" "$@" || status=1
done < <(find build/bench/bench -maxdepth 2 -type f -executable -name 'bench_*' | sort)
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  echo; echo "==== $script"
  bash "$script" || status=1
done
exit $status
