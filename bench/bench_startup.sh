#!/usr/bin/env bash
# Start to window mapped, on an X server of its own (Xvfb, no window manager): the real Kestrovane
# of the bench build with a 10,000-entry clips file, a 1,000-line log and 2,000 installed
# programs' desktop entries (scripts/bench-files.py), against the yardstick, a bare Qt window
# holding the same clips file in a QPlainTextEdit, and the launcher again without any desktop
# entries (the catalog is read after the window is shown and must not add to the start). kv_start_probe starts each, takes the time
# until the server maps the process's window, and ends it with SIGTERM; the two are started
# in turn, RUNS times each after two warm-ups, so that a change in the machine's load falls on
# both. Writes startup.json into RESULTS_DIR.
#
# Usage: bench/bench_startup.sh
#   BUILD_DIR    build folder (default build/bench, the "bench" preset)
#   RESULTS_DIR  where startup.json goes (default build/bench/results)
#   RUNS         starts of each (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/bench}
results=${RESULTS_DIR:-build/bench/results}
runs=${RUNS:-30}
launcher=$build/launcher/Kestrovane
probe=$build/bench/kv_start_probe

if [ "$build" = build/bench ]; then
  scripts/build.sh bench >/dev/null
else
  cmake --build "$build" --target Kestrovane kv_start_probe >/dev/null
fi
for f in "$launcher" "$probe"; do
  [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "needs Xvfb (scripts/deps.sh test)" >&2; exit 1; }

source "$(dirname "$0")/../scripts/bench-xvfb.sh"
xvfb_start "$tmp"
export DISPLAY=$XVFB_DISPLAY

app=$tmp/app
scripts/bench-files.py "$app" full
cp "$launcher" "$app/"
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=xcb
export XDG_DATA_DIRS=$tmp/none
# The same launcher with no desktop entries at all: the catalog must not add to the start.
plain=$tmp/plain
mkdir -p "$plain"
cp "$app/Kestrovane" "$app/Kestrovane.clip" "$app/Kestrovane.log" "$plain/"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$tmp/launcher.ms"
: >"$tmp/nocatalog.ms"
: >"$tmp/bare.ms"
for run in $(seq $((runs + 2))); do
  l=$(XDG_DATA_HOME=$app/data "$probe" time "$app/Kestrovane")
  n=$(XDG_DATA_HOME=$tmp/none "$probe" time "$plain/Kestrovane")
  b=$("$probe" time "$probe" bare "$app/Kestrovane.clip")
  if [ "$run" -gt 2 ]; then
    echo "$l" >>"$tmp/launcher.ms"
    echo "$n" >>"$tmp/nocatalog.ms"
    echo "$b" >>"$tmp/bare.ms"
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

mkdir -p "$results"
python3 - "$tmp" "$results/startup.json" "$load_before" "$load_after" <<'PY'
import json, statistics, sys
tmp, out = sys.argv[1], sys.argv[2]
def stats(name):
    values = sorted(float(v) for v in open(f"{tmp}/{name}.ms"))
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    return {"median": statistics.median(values), "p90": p90, "min": values[0],
            "max": values[-1], "n": len(values)}
figures = {"load_before": [float(x) for x in sys.argv[3].split()],
           "load_after": [float(x) for x in sys.argv[4].split()],
           "launcher_ms": stats("launcher"), "nocatalog_ms": stats("nocatalog"),
           "bare_ms": stats("bare")}
figures["ratio"] = figures["launcher_ms"]["median"] / figures["bare_ms"]["median"]
json.dump(figures, open(out, "w"), indent=1)
for name in ("launcher", "nocatalog", "bare"):
    s = figures[f"{name}_ms"]
    print(f"{name:9} median {s['median']:.1f} ms, p90 {s['p90']:.1f} ms (n={s['n']})")
print(f"ratio {figures['ratio']:.2f}; load average before {sys.argv[3]}, after {sys.argv[4]}")
PY
