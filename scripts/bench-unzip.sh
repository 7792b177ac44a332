#!/usr/bin/env bash
# Times the installer's unpacker (kv_unzip) against `bsdtar -xf` and `unzip -o -q` on a reference
# payload made from files already on this machine, in the same run, each into a fresh folder;
# then measures peak memory, also for an archive holding one 1 GiB entry, one of 200,000 empty
# files and one of 70,000 folders.
#
# Usage: scripts/bench-unzip.sh
#   BUILD_DIR  build folder holding bench/kv_unzip (default build/bench, the "bench" preset)
#   DATA_DIR   where the payload archive is cached (default build/bench/unzip-payload)
#   RUNS       timed runs per tool (default 5)
#   BIG=0      skip the 1 GiB entry
#   MANY=0     skip the archives of 200,000 files and 70,000 folders
#   RESULTS_DIR where the figures are also written, as unzip.json, for scripts/bench-table.py
#              (default build/bench/results)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-archives.sh

build=${BUILD_DIR:-build/bench}
data=${DATA_DIR:-build/bench/unzip-payload}
runs=${RUNS:-5}
tool=$build/bench/kv_unzip

for t in hyperfine bsdtar unzip zip python3 /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "missing $t: run scripts/deps.sh test" >&2; exit 1; }
done
if [ "$build" = build/bench ]; then
  scripts/build.sh bench >/dev/null
else
  cmake --build "$build" --target kv_unzip >/dev/null
fi

mkdir -p "$data"
payload=$data/payload.zip
work=$data/work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The reference payload: every 12th regular file (at most 48 MiB) of /usr/lib and /usr/share in
# path order, until at least 6,000 files and 250 MB; deflated by Info-ZIP at its default level.
if [ ! -f "$payload" ]; then
  echo "Building the reference payload (once; cached in $payload)..."
  python3 - "$data/payload.list" <<'EOF'
import os, stat, sys
min_files, min_bytes, max_file, stride = 6000, 250_000_000, 48 << 20, 12
candidates = []
for root in ("/usr/lib", "/usr/share"):
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(st.st_mode) and st.st_size <= max_file and "\n" not in path \
                    and os.access(path, os.R_OK):
                candidates.append((path, st.st_size))
picked, total = [], 0
for offset in range(stride):
    for path, size in candidates[offset::stride]:
        if len(picked) >= min_files and total >= min_bytes:
            break
        picked.append(path)
        total += size
    if len(picked) >= min_files and total >= min_bytes:
        break
with open(sys.argv[1], "w") as out:
    out.write("\n".join(picked) + "\n")
EOF
  zip -q -6 "$payload.tmp" -@ < "$data/payload.list"
  mv "$payload.tmp" "$payload"
fi

read -r files bytes < <(unzip -Z -t "$payload" | awk '{print $1, $3}')
echo "Payload: $payload: $files files, $bytes bytes unpacked, $(stat -c %s "$payload") bytes packed"

out=$work/out
machine="$(nproc) processors, load average $(cut -d' ' -f1 /proc/loadavg) before the timings"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  --prepare "rm -rf '$out' && mkdir '$out'" \
  -n kv_unzip "'$tool' '$payload' '$out'" \
  -n bsdtar "bsdtar -xf '$payload' -C '$out'" \
  -n unzip "unzip -o -q '$payload' -d '$out'"

# Peak memory (maximum resident set, KiB) of one run of each tool.
peak() { # <label> <command...>
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f "%M" -o "$work/rss" "${@:2}" >/dev/null
  echo "$1 $(cat "$work/rss")" >> "$work/rss.txt"
}
: > "$work/rss.txt"
peak payload-kv_unzip "$tool" "$payload" "$out"
peak payload-bsdtar bsdtar -xf "$payload" -C "$out"
peak payload-unzip unzip -o -q "$payload" -d "$out"
# The same files as unzip's (left in $out by the run above).
"$tool" "$payload" "$work/check"
diff -r -q "$out" "$work/check" >/dev/null || { echo "kv_unzip output differs from unzip's" >&2; exit 1; }
rm -rf "$work/check"

if [ "${BIG:-1}" != 0 ]; then
  bench_big_zip "$work"
  # Writing it left about 2 GB for the disk to write: let that finish first, so that no tool's
  # run (kv_unzip waits for the disk before it commits) pays for it.
  sync
  for t in kv_unzip bsdtar unzip; do
    rm -rf "$out" && mkdir "$out"
    case $t in
      kv_unzip) cmd=("$tool" "$work/big.zip" "$out") ;;
      bsdtar) cmd=(bsdtar -xf "$work/big.zip" -C "$out") ;;
      unzip) cmd=(unzip -o -q "$work/big.zip" -d "$out") ;;
    esac
    /usr/bin/time -f "%e %M" -o "$work/big.$t" "${cmd[@]}"
    read -r secs kib < "$work/big.$t"
    echo "big-$t $kib $secs" >> "$work/rss.txt"
    [ "$(stat -c %s "$out/big.bin")" = 1073741824 ] || { echo "$t: wrong size" >&2; exit 1; }
  done
  rm -f "$work/big.zip"
fi
if [ "${MANY:-1}" != 0 ]; then
  # Many entries: the unpacker's plan and journal grow with the entry count, the data does not.
  for kind in files folders; do
    bench_many_zip "$data/$kind.zip" "$kind"
  done
  sync
  for kind in files folders; do
    for t in kv_unzip bsdtar unzip; do
      rm -rf "$out" && mkdir "$out"
      case $t in
        kv_unzip) cmd=("$tool" "$data/$kind.zip" "$out") ;;
        bsdtar) cmd=(bsdtar -xf "$data/$kind.zip" -C "$out") ;;
        unzip) cmd=(unzip -o -q "$data/$kind.zip" -d "$out") ;;
      esac
      /usr/bin/time -f "%e %M" -o "$work/$kind.$t" "${cmd[@]}"
      read -r secs kib < "$work/$kind.$t"
      echo "$kind-$t $kib $secs" >> "$work/rss.txt"
    done
    count=$(find "$out" -mindepth 1 | wc -l)
    expected=$([ $kind = files ] && echo 201000 || echo 70000)
    [ "$count" = "$expected" ] || { echo "$kind: $count entries, expected $expected" >&2; exit 1; }
  done
fi
rm -rf "$out"

results=${RESULTS_DIR:-build/bench/results}
mkdir -p "$results"
python3 - "$work/times.json" "$work/rss.txt" "$files" "$bytes" "$machine" "$results/unzip.json" \
  "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs" "${BIG:-1}" <<'EOF'
import json, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
rss = {}
for line in open(sys.argv[2]):
    parts = line.split()
    rss[parts[0]] = parts[1:]
kv, bt, uz = times["kv_unzip"], times["bsdtar"], times["unzip"]
ratio = kv["mean"] / bt["mean"]
def ms(r): return f'{r["mean"] * 1000:.0f} ± {r["stddev"] * 1000:.0f} ms (min {r["min"] * 1000:.0f})'
def cpu(r): return f'{(r["user"] + r["system"]) * 1000:.0f} ms'
def mib(k): return f"{int(k) / 1024:.1f} MiB"
print()
print(f"Payload: {sys.argv[3]} files, {int(sys.argv[4]) / 1e6:.0f} MB unpacked; "
      f"{sys.argv[5]}")
print()
print("| Measure | Goal | Measured | Met |")
print("|---|---|---|---|")
print(f"| unpack payload, wall time: kv_unzip / bsdtar -xf / unzip -o -q | kv_unzip <= 0.5 × bsdtar "
      f"| {ms(kv)} / {ms(bt)} / {ms(uz)} = {ratio:.2f} × bsdtar | {'met' if ratio <= 0.5 else 'not met'} |")
print(f"| unpack payload, processor time (user + system): kv_unzip / bsdtar / unzip | (none) "
      f"| {cpu(kv)} / {cpu(bt)} / {cpu(uz)} | - |")
k = int(rss["payload-kv_unzip"][0])
print(f"| peak memory, payload: kv_unzip / bsdtar / unzip | kv_unzip < 64 MiB | {mib(k)} / "
      f"{mib(rss['payload-bsdtar'][0])} / {mib(rss['payload-unzip'][0])} | {'met' if k < 65536 else 'not met'} |")
if "big-kv_unzip" in rss:
    k, s = rss["big-kv_unzip"]
    print(f"| peak memory, one 1 GiB entry: kv_unzip / bsdtar / unzip | kv_unzip < 64 MiB | {mib(k)} / "
          f"{mib(rss['big-bsdtar'][0])} / {mib(rss['big-unzip'][0])} | {'met' if int(k) < 65536 else 'not met'} |")
    print(f"| unpack one 1 GiB entry, wall time (one run): kv_unzip / bsdtar / unzip | (none) | "
          f"{float(s):.2f} s / {float(rss['big-bsdtar'][1]):.2f} s / {float(rss['big-unzip'][1]):.2f} s | - |")

for kind, what in (("files", "200,000 empty files"), ("folders", "70,000 folders")):
    if f"{kind}-kv_unzip" in rss:
        k = rss[f"{kind}-kv_unzip"][0]
        print(f"| {what}, peak memory and wall time: kv_unzip / bsdtar / unzip | kv_unzip < 64 MiB | "
              + " / ".join(f"{mib(rss[f'{kind}-{n}'][0])} in {float(rss[f'{kind}-{n}'][1]):.2f} s"
                           for n in ("kv_unzip", "bsdtar", "unzip"))
              + f" | {'met' if int(k) < 65536 else 'not met'} |")

# The same figures for the table of bench/README.md: times in seconds, memory in KiB.
keep = ("mean", "stddev", "median", "min", "max", "user", "system")
figures = {
    "files": int(sys.argv[3]), "bytes": int(sys.argv[4]), "runs": int(sys.argv[9]),
    "big": sys.argv[10] != "0",
    "load_before": [float(x) for x in sys.argv[7].split()],
    "load_after": [float(x) for x in sys.argv[8].split()],
    "times": {n: {k: times[n][k] for k in keep} for n in ("kv_unzip", "bsdtar", "unzip")},
    "peak_kib": {n: int(v[0]) for n, v in rss.items()},
    "big_seconds": {n[4:]: float(v[1]) for n, v in rss.items() if n.startswith("big-")},
    "many_seconds": {n: float(v[1]) for n, v in rss.items()
                     if n.startswith("files-") or n.startswith("folders-")},
}
with open(sys.argv[6], "w") as out:
    json.dump(figures, out, indent=1)
EOF
