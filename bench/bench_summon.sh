#!/usr/bin/env bash
# The resident launcher coming back, on an X server of its own (Xvfb):
# - summon latency: the launcher of the bench build runs in a fresh folder; a window of the probe
#   (kv_summon_probe) covers the screen and holds the focus; Ctrl+Alt+K is pressed through XTest
#   and the time from the press of K to the launcher's window holding the focus above the cover
#   is taken, RUNS times. The yardstick: a bare Qt window created and shown until it is mapped.
# - hand-over: a second start of the same launcher, from exec to exit (hyperfine), RUNS times.
# Writes summon.json into RESULTS_DIR, with the load average before and after.
#
# Usage: bench/bench_summon.sh
#   BUILD_DIR    build folder (default build/bench, the "bench" preset)
#   RESULTS_DIR  where summon.json goes (default build/bench/results)
#   RUNS         presses, fresh windows and second starts (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build/bench}
results=${RESULTS_DIR:-build/bench/results}
runs=${RUNS:-40}
launcher=$build/launcher/Kestrovane
probe=$build/bench/kv_summon_probe

if [ "$build" = build/bench ]; then
  scripts/build.sh bench >/dev/null
else
  cmake --build "$build" --target Kestrovane kv_summon_probe >/dev/null
fi
for f in "$launcher" "$probe"; do
  [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v hyperfine >/dev/null ||
  { echo "needs Xvfb, xdotool and hyperfine (scripts/deps.sh test)" >&2; exit 1; }

source "$(dirname "$0")/../scripts/bench-xvfb.sh"

xvfb_start "$tmp"
export DISPLAY=$XVFB_DISPLAY
app=$tmp/app
mkdir -p "$app" "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$launcher" launcher/Kestrovane.clip "$app/"
run_env=(HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=xcb)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
env "${run_env[@]}" "$app/Kestrovane" >"$tmp/app.out" 2>&1 &
app_pid=$!
wait_until 30 grep -q LoadClipsFromFile "$app/Kestrovane.log" ||
  { echo "the launcher did not come up:" >&2; cat "$tmp/app.out" >&2; exit 1; }
window=$(xvfb_find_window name '^Kestrovane Version' || true)
[ -n "$window" ] || { echo "no launcher window" >&2; exit 1; }

echo "summon: $runs presses of Ctrl+Alt+K with the launcher behind a full-screen window"
"$probe" summon "$window" "$runs" >"$tmp/summon.json"
echo "yardstick: $runs bare Qt windows shown until mapped"
env "${run_env[@]}" "$probe" fresh "$runs" >"$tmp/fresh.json"
echo "hand-over: $runs second starts, exec to exit"
hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$tmp/handover.json" \
  "env ${run_env[*]} $app/Kestrovane"
kill -0 "$app_pid" || { echo "the launcher ended during the benchmark" >&2; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if grep -q "Hotkey" "$app/Kestrovane.log"; then
  echo "the launcher could not register its hotkey:" >&2
  grep "Hotkey" "$app/Kestrovane.log" >&2
  exit 1
fi

mkdir -p "$results"
python3 - "$tmp" "$results/summon.json" "$load_before" "$load_after" "$(nproc)" <<'PY'
import json, statistics, sys
tmp, out = sys.argv[1], sys.argv[2]
def stats(values):
    values = sorted(values)
    if not values:
        return None
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    return {"median": statistics.median(values), "p90": p90, "min": values[0],
            "max": values[-1], "n": len(values)}
summon = json.load(open(f"{tmp}/summon.json"))
fresh = json.load(open(f"{tmp}/fresh.json"))
hand = json.load(open(f"{tmp}/handover.json"))["results"][0]
figures = {
    "load_before": [float(x) for x in sys.argv[3].split()],
    "load_after": [float(x) for x in sys.argv[4].split()],
    "cpus": int(sys.argv[5]),
    "summon_ms": stats(summon["ms"]), "summon_failures": summon["failures"],
    "fresh_ms": stats(fresh["ms"]), "fresh_failures": fresh["failures"],
    "handover_ms": stats([t * 1000 for t in hand["times"]]),
    "handover_mean_ms": hand["mean"] * 1000, "handover_stddev_ms": (hand["stddev"] or 0) * 1000,
    "handover_cpu_ms": (hand["user"] + hand["system"]) * 1000,
}
json.dump(figures, open(out, "w"), indent=1)
fmt = lambda s: f"median {s['median']:.2f} ms, p90 {s['p90']:.2f} ms (n={s['n']})" if s else "none"
print(f"summon latency:  {fmt(figures['summon_ms'])}, failures {summon['failures']}")
print(f"fresh Qt window: {fmt(figures['fresh_ms'])}")
print(f"hand-over:       {fmt(figures['handover_ms'])}, processor {figures['handover_cpu_ms']:.1f} ms")
print(f"load average before {sys.argv[3]}, after {sys.argv[4]} ({sys.argv[5]} CPUs)")
PY
