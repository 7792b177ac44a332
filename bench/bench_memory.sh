#!/usr/bin/env bash
# Peak memory of the launcher standing idle: the real Kestrovane of the bench build, copied into a
# fresh folder with its clips file and log (it keeps them beside itself), started on an X server
# of its own (Xvfb) and on Qt's offscreen platform. Once the log shows that the window has loaded
# the clips file, the launcher idles a moment; then its peak resident set (VmHWM), resident set
# (VmRSS) and proportional set (Pss, shared libraries divided among their users) are read from
# /proc, and it is ended.
#
# Two sets of files (scripts/bench-files.py): the sample clips file that ships with the launcher
# and a 3-line log, and a 10,000-entry clips file with a 1,000-line log and 2,000 installed
# programs' desktop entries, which the launcher reads after its window is shown.
#
# Usage: bench/bench_memory.sh
#   BUILD_DIR    build folder holding launcher/Kestrovane (default build/bench, the "bench" preset)
#   RESULTS_DIR  where the figures are written as memory.json (default build/bench/results)
#   IDLE         seconds of idling before the reading (default 2)
#   STARTS       starts per case; the largest figures are kept (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/bench}
results=${RESULTS_DIR:-build/bench/results}
idle=${IDLE:-2}
starts=${STARTS:-3}
launcher=$build/launcher/Kestrovane

if [ "$build" = build/bench ]; then
  scripts/build.sh bench >/dev/null
else
  cmake --build "$build" --target Kestrovane >/dev/null
fi
[ -x "$launcher" ] || { echo "missing $launcher" >&2; exit 1; }

source "$(dirname "$0")/../scripts/bench-xvfb.sh"

# The two sets of files (the full one with 2,000 desktop entries for the catalog).
scripts/bench-files.py "$tmp/files/sample" sample
scripts/bench-files.py "$tmp/files/full" full

# measure <platform> <files>: sets hwm, rss and pss (VmHWM, VmRSS, Pss in KiB), the largest of
# $starts starts.
measure() {
  local platform=$1 files=$2 run dir h r p
  hwm=0 rss=0 pss=0
  for run in $(seq "$starts"); do
    dir=$tmp/run-$platform-$files-$run
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"
    cp "$launcher" "$tmp/files/$files/"Kestrovane.* "$dir/"
    # Only the set's own desktop entries: none for the sample, 2,000 for the full set.
    local env=(HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM="$platform"
      XDG_DATA_HOME="$tmp/files/$files/data" XDG_DATA_DIRS="$tmp/files/none")
    [ "$platform" = xcb ] && env+=(DISPLAY="$XVFB_DISPLAY")
    env "${env[@]}" "$dir/Kestrovane" >"$dir/stdout" 2>"$dir/stderr" &
    app_pid=$!
    if ! wait_until 30 grep -q 'LoadClipsFromFile' "$dir/Kestrovane.log"; then
      echo "the launcher ($platform, $files) did not come up; its error output:" >&2
      cat "$dir/stderr" >&2
      return 1
    fi
    sleep "$idle"
    kill -0 "$app_pid" || { echo "the launcher ($platform, $files) ended by itself" >&2; return 1; }
    h=$(awk '/^VmHWM:/ {print $2}' "/proc/$app_pid/status")
    r=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")
    p=$(awk '/^Pss:/ {print $2}' "/proc/$app_pid/smaps_rollup")
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    hwm=$((h > hwm ? h : hwm)) rss=$((r > rss ? r : rss)) pss=$((p > pss ? p : pss))
  done
}

platforms=(offscreen)
if command -v Xvfb >/dev/null; then
  xvfb_start "$tmp"
  platforms=(xcb offscreen)
else
  echo "Xvfb is missing (scripts/deps.sh test): offscreen only" >&2
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$tmp/figures"
for platform in "${platforms[@]}"; do
  for files in sample full; do
    measure "$platform" "$files"
    echo "$platform $files $hwm $rss $pss" >>"$tmp/figures"
  done
done

mkdir -p "$results"
python3 - "$tmp/figures" "$results/memory.json" "$load_before" "$starts" "$idle" <<'EOF'
import json, sys
rows = [line.split() for line in open(sys.argv[1])]
mib = lambda kib: f"{kib / 1024:.1f} MiB"
print("| Platform | Files | Peak (VmHWM) | Resident after idling (VmRSS) | Proportional (Pss) |")
print("|---|---|---|---|---|")
for platform, files, hwm, rss, pss in rows:
    print(f"| {platform} | {files} | {mib(int(hwm))} | {mib(int(rss))} | {mib(int(pss))} |")
figures = {
    "load_before": [float(x) for x in sys.argv[3].split()],
    "starts": int(sys.argv[4]), "idle_seconds": float(sys.argv[5]),
    "launcher_idle": [{"platform": p, "files": f, "hwm_kib": int(h), "rss_kib": int(r),
                       "pss_kib": int(s)} for p, f, h, r, s in rows],
}
with open(sys.argv[2], "w") as out:
    json.dump(figures, out, indent=1)
EOF
