#!/usr/bin/env bash
# Whole setup runs on a real payload and on many files: install, an update where nothing changed,
# an update where every entry's time moved by 2 s (each file then differs from the list in its
# time and is looked at again), and the uninstall; each against its install.
# - The real payload: about 10,000 files and 350 MB copied from this machine (/usr/share/doc,
#   /usr/share/locale, the C++ headers, Qt's libraries), zipped by Info-ZIP at -6.
# - 200,000 small files in 1,000 folders (Python's zipfile, stored); for these also an update
#   whose every file brings other bytes, which has no goal of its own: it must free every old
#   file, which on a disk that discards freed blocks costs about what the install does.
# Goals: an update where every file changed within 1.5 x its install, one where nothing changed
# within 1.1 x, the uninstall within 1 x. The archives are kept in DATA_DIR between runs.
#
# Usage: bench/bench_update.sh
#   BUILD_DIR  build folder holding installer/setup (default build/bench)
#   DATA_DIR   where the archives are cached (default build/bench/update-payload)
#   RUNS       runs of each measure; the best time counts (default 2)
#   RESULTS_DIR  where the figures go, as update.json (default build/bench/results)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-setup-runs.sh

build=${BUILD_DIR:-build/bench}
data=${DATA_DIR:-build/bench/update-payload}
runs=${RUNS:-2}
bench_setup_build "$build" setup
mkdir -p "$data"
data=$(cd "$data" && pwd)

# The archives: each payload as it is, and again with every entry's time 2 s later.
if [ ! -f "$data/real-moved.zip" ]; then
  echo "Building the real payload from this machine's files (once)..."
  stage=$(mktemp -d "${TMPDIR:-/tmp}/kv-bench-stage.XXXXXX")
  mkdir -p "$stage/p/lib"
  cp -rL --no-preserve=ownership /usr/share/doc "$stage/p/doc" 2>/dev/null || true
  cp -rL --no-preserve=ownership /usr/share/locale "$stage/p/locale" 2>/dev/null || true
  cp -rL --no-preserve=ownership /usr/include/c++ "$stage/p/c++" 2>/dev/null || true
  cp -L /usr/lib/x86_64-linux-gnu/libQt6*.so.6 "$stage/p/lib/" 2>/dev/null || true
  find "$stage/p" -type f ! -readable -delete
  (cd "$stage/p" && zip -q -r -6 -X "$data/real.zip.tmp" . && mv "$data/real.zip.tmp" "$data/real.zip")
  find "$stage/p" -exec touch -h -d "@$(( $(date +%s) + 2 ))" {} +
  (cd "$stage/p" && zip -q -r -6 -X "$data/real-moved.zip.tmp" . &&
    mv "$data/real-moved.zip.tmp" "$data/real-moved.zip")
  rm -rf "$stage"
fi
if [ ! -f "$data/many-changed.zip" ]; then
  echo "Building the archives of 200,000 files (once)..."
  python3 - "$data" <<'PY'
import sys, time, zipfile
for name, shift, text in (("many", 0, b"file %d\n"), ("many-moved", 2, b"file %d\n"),
                          ("many-changed", 4, b"file %d, changed\n")):
    stamp = time.localtime(time.time() + shift)[:6]
    with zipfile.ZipFile(f"{sys.argv[1]}/{name}.zip.tmp", "w", zipfile.ZIP_STORED) as z:
        for i in range(200000):
            info = zipfile.ZipInfo(f"d{i // 200:03d}/f{i:06d}.txt", stamp)
            z.writestr(info, text % i)
PY
  for name in many many-moved many-changed; do mv "$data/$name.zip.tmp" "$data/$name.zip"; done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kv-bench-update.XXXXXX")
trap 'rm -rf "$work"' EXIT
bench_setup_dist "$work" "$build"
archives() { ln -f "$1" "$work/dist/SetupFiles.zip"; ln -f "$2" "$work/dist/UpdateFiles.zip"; }
run=("$work/dist/setup" --silent --no-shortcut --dir "$work/inst")

for payload in real many; do
  for _ in $(seq "$runs"); do
    rm -rf "$work/inst" "$work/home/.config" "$work/home/.local"
    archives "$data/$payload.zip" "$data/$payload.zip"
    bench_measure "$payload-install" : "${run[@]}"
    bench_measure "$payload-update-same" : "${run[@]}" --update
    archives "$data/$payload.zip" "$data/$payload-moved.zip"
    bench_measure "$payload-update-moved" : "${run[@]}" --update
    if [ -f "$data/$payload-changed.zip" ]; then
      archives "$data/$payload.zip" "$data/$payload-changed.zip"
      bench_measure "$payload-update-changed" : "${run[@]}" --update
    fi
    bench_measure "$payload-uninstall" : "$work/dist/setup" --silent --uninstall --dir "$work/inst"
  done
done

results=${RESULTS_DIR:-build/bench/results}
mkdir -p "$results"
bench_best "$results/update.json"
python3 - "$results/update.json" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "$(unzip -Z1 "$data/real.zip" | wc -l)" "$(du -sm "$data/real.zip" | cut -f1)" <<'PY'
import json, sys
best = json.load(open(sys.argv[1]))["best_seconds"]
print(f"\n{sys.argv[2]} processors, load average {sys.argv[3]} at the end; best of the runs; "
      f"real payload {sys.argv[4]} entries, {sys.argv[5]} MB zipped\n")
print("| Payload | Run | Goal | Time | Against the install | Met |")
print("|---|---|---|---|---|---|")
for payload in ("real", "many"):
    base = best[f"{payload}-install"]
    print(f"| {payload} | install | | {base:.2f} s | 1 x | |")
    for run, goal in (("update-same", 1.1), ("update-moved", 1.5), ("update-changed", None),
                      ("uninstall", 1.0)):
        t = best.get(f"{payload}-{run}")
        if t is None:
            continue
        if goal is None:
            print(f"| {payload} | {run} | none | {t:.2f} s | {t / base:.2f} x | |")
            continue
        print(f"| {payload} | {run} | <= {goal} x | {t:.2f} s | {t / base:.2f} x | "
              f"{'met' if t / base <= goal else 'not met'} |")
PY
