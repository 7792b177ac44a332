# What the benchmarks of whole setup runs share; sourced by scripts/bench-setup.sh and
# bench/bench_update.sh: the build, setup in a distribution folder of its own, one timed run and
# the best figures of the runs.

# bench_setup_build BUILD TARGET...: checks the tools, configures the bench preset when BUILD is
# its folder and has not been configured, and builds the targets.
bench_setup_build() {
  local build=$1
  shift
  for t in python3 zip /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "missing $t: run scripts/deps.sh test" >&2; exit 1; }
  done
  if [ "$build" = build/bench ] && [ ! -f build/bench/build.ninja ]; then
    cmake --preset bench >/dev/null
  fi
  cmake --build "$build" --target "$@" >/dev/null
}

# bench_setup_dist WORK BUILD: WORK/dist holds BUILD's setup beside a small Setup.info, HOME
# points to WORK/home (the install record stays there), and WORK/figures.txt is empty.
bench_setup_dist() {
  bench_work=$1
  mkdir -p "$1/dist" "$1/home"
  cp "$2/installer/setup" "$1/dist/setup"
  printf '[General]\nAppName=BenchApp\nCompanyName=Bench\nSetupPath=~/BenchApp\n\n[Shortcut]\nLinkName=/a\n' \
    >"$1/dist/Setup.info"
  export HOME=$1/home
  : >"$1/figures.txt"
}

# bench_measure LABEL PREPARE COMMAND...: runs PREPARE untimed, then COMMAND, and adds its wall
# time and peak memory to the figures of bench_setup_dist's folder.
bench_measure() {
  local label=$1 prepare=$2
  shift 2
  eval "$prepare"
  sync
  /usr/bin/time -f "%e %M" -o "$bench_work/time" "$@" >/dev/null
  echo "$label $(cat "$bench_work/time")" | tee -a "$bench_work/figures.txt"
}

# bench_best JSON: the best time and the largest memory of each label of the figures, written
# as JSON {"best_seconds": {...}, "peak_kib": {...}}.
bench_best() {
  python3 - "$bench_work/figures.txt" "$1" <<'PY'
import json, sys
best, peak = {}, {}
for line in open(sys.argv[1]):
    label, secs, kib = line.split()
    best[label] = min(best.get(label, 1e9), float(secs))
    peak[label] = max(peak.get(label, 0), int(kib))
json.dump({"best_seconds": best, "peak_kib": peak}, open(sys.argv[2], "w"), indent=1)
PY
}
