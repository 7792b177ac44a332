#!/usr/bin/env bash
# Runs the chosen tests N times and prints, per test, in how many runs it failed: a flaky test
# shows up here long before it turns a CI run red.
# Usage: scripts/repeat-tests.sh [--build DIR] [--jobs J] N [PATTERN]
#   DIR      the build folder (default build/release; build/windows for the Wine tests)
#   J        ctest's parallel jobs per run (default nproc)
#   PATTERN  a ctest -R pattern (default: every test)
# The output of each failed run is kept in DIR/repeat-tests/run-<k>.log. Exit status 1 when any
# run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$2; shift 2 ;;
  --jobs) jobs=$2; shift 2 ;;
  -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) break ;;
  esac
done
runs=${1:?usage: scripts/repeat-tests.sh [--build DIR] [--jobs J] N [PATTERN]}
pattern=${2:-}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "N must be a positive number: $runs" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests in $build: build it first" >&2; exit 2; }

select=()
[ -z "$pattern" ] || select=(-R "$pattern")
build=$(cd "$build" && pwd)
logs=$build/repeat-tests
rm -rf "$logs"
mkdir -p "$logs"

mapfile -t tests < <(cd "$build" && ctest -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')
[ ${#tests[@]} -gt 0 ] || { echo "no test matches \"$pattern\" in $build" >&2; exit 2; }
declare -A failures=()
for t in "${tests[@]}"; do failures[$t]=0; done

failed_runs=0
for ((k = 1; k <= runs; k++)); do
  log=$logs/run-$k.log
  if (cd "$build" && ctest "${select[@]}" -j"$jobs" --output-on-failure) >"$log" 2>&1; then
    echo "run $k/$runs: passed"
    rm -f "$log"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  # ctest lists the failed tests of its last run as "<number>:<name>" lines.
  names=()
  if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    mapfile -t names < <(sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log")
  fi
  for t in "${names[@]}"; do failures[$t]=$((${failures[$t]:-0} + 1)); done
  echo "run $k/$runs: FAILED ${names[*]:-(ctest itself)} (output in $log)"
done

echo
printf '%-40s %s\n' "test" "failed runs"
for t in "${tests[@]}"; do printf '%-40s %d/%d\n' "$t" "${failures[$t]}" "$runs"; done
echo
echo "$failed_runs of $runs runs failed"
[ "$failed_runs" -eq 0 ]
