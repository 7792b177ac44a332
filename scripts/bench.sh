#!/usr/bin/env bash
# Runs every benchmark of the project in one go and rewrites the results table of bench/README.md.
# Installs what is missing, builds the benchmarks (preset "bench", Release), runs every program
# named bench_* in the build's bench/ folder (Google Benchmark), then every bench/*.sh script
# (whole processes: hyperfine timings, memory). Each writes its figures into build/bench/results/;
# scripts/bench-table.py turns them into the table.
#
#   scripts/bench.sh               everything (3 to 7 minutes), then the table
#   scripts/bench.sh --long        10 repetitions, 20 timed unpack runs per tool (about 10 minutes)
#   scripts/bench.sh --only=NAME   only the benchmarks whose name contains NAME; table left alone
#   scripts/bench.sh ARGS...       ARGS go to every bench_* program (--benchmark_filter=Lookup);
#                                  table left alone
set -euo pipefail
cd "$(dirname "$0")/.."

long=0
only=
table=1
program_args=()
for arg in "$@"; do
  case $arg in
    --long) long=1 ;;
    --only=*) only=${arg#--only=}; table=0 ;;
    *) program_args+=("$arg"); table=0 ;;
  esac
done
if [ "$long" = 1 ]; then
  repetitions=10
  export RUNS=${RUNS:-20}
else
  repetitions=3
fi

scripts/deps.sh test
scripts/build.sh bench

# A run of a part keeps its figures apart, so that those of the last whole run, which the table
# shows, stay together.
results=build/bench/results
[ "$table" = 1 ] || results=build/bench/results/part
export RESULTS_DIR=$results
mkdir -p "$results"
if [ "$table" = 1 ]; then
  # A whole run: no figure of an earlier run may stand in for one that fails now.
  rm -f "$results"/*.json
  # `times` in this shell: the processor time of what it has run, so that the generator can tell
  # the benchmarks' own share of the machine's work from that of other processes.
  times >"$results/times.txt"
  python3 scripts/bench-table.py stamp start --own "$(tail -n1 "$results/times.txt")" \
    --command "$(echo scripts/bench.sh "$@")"
fi

echo "Machine: $(nproc) CPU, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg)"
wanted() { [ -z "$only" ] || [[ $1 == *"$only"* ]]; }

status=0
while IFS= read -r program; do
  name=$(basename "$program")
  wanted "$name" || continue
  echo; echo "==== $name"
  # Repetitions interleaved in random order: a figure and its yardstick (start-up and its floor)
  # then meet the same spells of a busy or slowed-down machine, instead of one after the other.
  # The offscreen platform's notice about size hints comes with every window: not worth showing.
  "$program" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true --benchmark_out="$results/$name.json" \
    --benchmark_out_format=json "${program_args[@]}" \
    2> >(grep -v --line-buffered 'does not support propagateSizeHints' >&2) || status=1
done < <(find build/bench/bench -maxdepth 2 -type f -executable -name 'bench_*' | sort)
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  wanted "$(basename "$script" .sh)" || continue
  echo; echo "==== $script"
  bash "$script" || status=1
done

if [ "$table" = 1 ]; then
  times >"$results/times.txt"
  python3 scripts/bench-table.py stamp end --own "$(tail -n1 "$results/times.txt")"
  echo; echo "==== bench/README.md"
  python3 scripts/bench-table.py table || status=1
fi
exit $status
