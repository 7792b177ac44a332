#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test: once in a normal build and once
# under AddressSanitizer + UndefinedBehaviorSanitizer. The launcher is packed as a Debian
# package (twice, and the two compared), which is checked, installed (CI runs as root on a
# throw-away machine), started and removed again, and as an RPM, which rpmlint checks. Both
# programs are cross-built for Windows with mingw-w64 (the first run on a machine also builds Qt
# for Windows, see scripts/windows-deps.sh) and their tests run under Wine.
# Exit code non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test

jobs=$(nproc)
failed=0
step() { echo; echo "==== $*"; }

step "Release build (warnings are errors)"
scripts/build.sh release -DKV_WERROR=ON
step "Tests (release)"
(cd build/release && ctest --output-on-failure -j"$jobs") || failed=1

step "Kill harness (setup killed at sampled system calls, then recovered; a few minutes)"
scripts/kill-campaign.sh --build build/release || failed=1

step "Debian package (built twice and compared; lintian, AppStream, desktop entry; installed, started as another user and removed again)"
if deb=$(scripts/package-deb.sh build/package) && again=$(scripts/package-deb.sh build/package-again); then
  cmp "$deb" "$again" || { echo "Two builds of the Debian package differ"; failed=1; }
  bash tests/package/deb_check.sh "$deb" || failed=1
else
  echo "The Debian package could not be built"
  failed=1
fi

step "RPM package (rpmlint; its files and requirements)"
if rpm=$(scripts/package-rpm.sh build/package); then
  bash tests/package/rpm_check.sh "$rpm" || failed=1
else
  echo "The RPM package could not be built"
  failed=1
fi

step "Sanitizer build"
scripts/build.sh asan -DKV_WERROR=ON
step "Tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp
(cd build/asan && ctest --output-on-failure -j"$jobs") || failed=1

step "Windows cross build (mingw-w64, static Qt for Windows from its cache, warnings are errors)"
if scripts/windows-build.sh -DKV_WERROR=ON; then
  step "Tests (Windows, under Wine: OS layer, resources, Qt tests, the distribution end to end)"
  (cd build/windows && ctest --output-on-failure -j"$jobs") || failed=1
else
  echo "The Windows cross build failed"
  failed=1
fi

step "Fuzzing (libFuzzer, about 30 s per reader)"
scripts/fuzz.sh 30 || failed=1

if [ "$failed" -ne 0 ]; then
  echo; echo "SOME TESTS FAILED"
  exit 1
fi
echo; echo "ALL TESTS PASSED"
