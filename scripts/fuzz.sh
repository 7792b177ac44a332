#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for a bounded time with the checked-in seeds.
#   scripts/fuzz.sh            about 30 s per target (what ./test.sh runs)
#   scripts/fuzz.sh 3600       one hour per target
# New inputs go to build/fuzz/corpus/<target>; a crash leaves its input in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
targets=(inifile textfile linemodel unzipper)

if [ ! -f build/fuzz/build.ninja ]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzz/artifacts
failed=0
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  mkdir -p "$work"
  echo "fuzz_$t: ${seconds}s"
  if ! build/fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/$t- \
      "$work" "fuzz/corpus/$t" > "build/fuzz/$t.log" 2>&1; then
    echo "fuzz_$t FAILED: see build/fuzz/$t.log and build/fuzz/artifacts/"
    tail -40 "build/fuzz/$t.log"
    failed=1
  else
    grep -E 'stat::number_of_executed_units' "build/fuzz/$t.log" || true
  fi
done
exit $failed
