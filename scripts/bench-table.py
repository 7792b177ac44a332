#!/usr/bin/env python3
"""Writes the results table of bench/README.md from the figures in build/bench/results/.

  scripts/bench-table.py stamp start [--command C] [--own T]   notes machine, date and load
  scripts/bench-table.py stamp end [--own T]                   adds the time taken and the work
                                                               of other processes meanwhile
  scripts/bench-table.py table                                 rewrites the table

T is the children's line of the calling shell's `times` (the run's own processor time).
scripts/bench.sh calls all three; `table` alone rewrites the table from the last run's figures.
Only the part between the markers `<!-- results:begin -->` and `<!-- results:end -->` is
replaced; the rest of the README is left as written. Each row names its goal and whether the
figure meets it; a goal whose figures are missing shows "not measured".

Options (before the subcommand): --results DIR (default build/bench/results),
--readme FILE (default bench/README.md), --build DIR (default build/bench).
"""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BEGIN = "<!-- results:begin -->"
END = "<!-- results:end -->"
MET = "met"
NOT_MET = "**not met**"
MISSING = "not measured"


# ---- the run's stamp ---------------------------------------------------------------------------

def load_average():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def read_first(path, pattern):
    try:
        with open(path) as f:
            for line in f:
                m = re.match(pattern, line)
                if m:
                    return m.group(1).strip()
    except OSError:
        pass
    return None


def compiler(build):
    cache = os.path.join(build, "CMakeCache.txt")
    cxx = read_first(cache, r"CMAKE_CXX_COMPILER:FILEPATH=(.*)")
    kind = read_first(cache, r"CMAKE_BUILD_TYPE:STRING=(.*)")
    try:
        first = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout
        version = subprocess.run([cxx, "-dumpfullversion", "-dumpversion"], capture_output=True,
                                 text=True).stdout.strip()
        return ("clang++ " if "clang" in first else "g++ ") + version, kind
    except (OSError, TypeError):
        return None, kind


def cpu_times():
    """Busy and stolen processor seconds of the whole machine since boot."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    tick = os.sysconf("SC_CLK_TCK")
    user, nice, system, idle, iowait, irq, softirq, steal = (fields + [0] * 8)[:8]
    return (user + nice + system + irq + softirq) / tick, steal / tick


def shell_seconds(text):
    """The children's line of bash's `times`: "0m1.5s 0m0.2s" -> 1.7."""
    total = 0.0
    for m in re.finditer(r"(\d+)m([\d.]+)s", text):
        total += int(m.group(1)) * 60 + float(m.group(2))
    return total


def git_commit():
    """The commit, with "-dirty" when tracked files differ from it (this README aside: the
    table itself does not change the figures)."""
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout
    try:
        commit = git("rev-parse", "--short", "HEAD").strip()
        changed = git("status", "--porcelain", "--untracked-files=no", "--", ".",
                      ":!bench/README.md").strip()
    except OSError:
        return None
    return (commit + "-dirty" if changed else commit) or None


def stamp(args):
    path = os.path.join(args.results, "run.json")
    if args.when == "start":
        cxx, build_type = compiler(args.build)
        mem_kib = read_first("/proc/meminfo", r"MemTotal:\s*(\d+)")
        run = {
            "command": args.command,
            "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
            "started": time.time(),
            "cpu": read_first("/proc/cpuinfo", r"model name\s*:(.*)") or platform.processor(),
            "mhz": read_first("/proc/cpuinfo", r"cpu MHz\s*:(.*)"),
            "cpus": os.cpu_count(),
            "memory_bytes": int(mem_kib) * 1024 if mem_kib else None,
            "os": read_first("/etc/os-release", r'PRETTY_NAME="?([^"]*)"?'),
            "compiler": cxx,
            "build_type": build_type,
            "commit": git_commit(),
            "load_start": load_average(),
            "cpu_start": cpu_times(),
            "own_start": shell_seconds(args.own or ""),
        }
    else:
        with open(path) as f:
            run = json.load(f)
        run["load_end"] = load_average()
        run["seconds"] = round(time.time() - run["started"])
        # What the rest of the machine did meanwhile: all busy processor time less the run's own
        # (its processes' user and system time, given by the caller's `times`).
        busy, steal = cpu_times()
        busy -= run["cpu_start"][0]
        run["steal_seconds"] = round(steal - run["cpu_start"][1], 1)
        if args.own:
            run["own_cpu_seconds"] = round(shell_seconds(args.own) - run["own_start"], 1)
            run["other_cpu_seconds"] = round(max(0.0, busy - run["own_cpu_seconds"]), 1)
    os.makedirs(args.results, exist_ok=True)
    with open(path, "w") as f:
        json.dump(run, f, indent=1)


# ---- reading the figures -----------------------------------------------------------------------

def read_json(results, name):
    try:
        with open(os.path.join(results, name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def google_benchmark(results, program):
    """Run name (without /iterations:N, /manual_time) -> the median over the repetitions: its
    time in seconds, processor time, counters. Without repetitions the one run stands."""
    data = read_json(results, program + ".json")
    if not data:
        return {}
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        name = re.sub(r"/(iterations:\d+|manual_time|real_time|repeats:\d+)", "", b["run_name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") != "aggregate" and name in runs:
            continue  # a repetition; the median aggregate follows
        scale = UNIT[b.get("time_unit", "ns")]
        entry = dict(b)
        entry["seconds"] = b["real_time"] * scale
        entry["cpu_seconds"] = b["cpu_time"] * scale
        runs[name] = entry
    return runs


# ---- formatting --------------------------------------------------------------------------------

def duration(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            value = seconds / scale
            return f"{value:.3g} {unit}" if value < 1000 else f"{value:.0f} {unit}"


def ms(value):
    return duration(value * 1e-3)


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def rate(bytes_per_second):
    for unit, scale in (("GB/s", 1e9), ("MB/s", 1e6), ("kB/s", 1e3)):
        if bytes_per_second >= scale:
            return f"{bytes_per_second / scale:.3g} {unit}"
    return f"{bytes_per_second:.0f} B/s"


def verdict(ok, detail=""):
    word = MET if ok else NOT_MET
    return f"{word}: {detail}" if detail else word


# ---- the rows ----------------------------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []
        self.failing = []  # (label, what the Met column says) of the goals not met

    def add(self, bench, what, goal, figure, met="", label=None):
        self.rows.append((bench, what, goal, figure, met))
        if met.startswith(NOT_MET) or met == MISSING:
            detail = met[len(NOT_MET):].lstrip(": ") if met.startswith(NOT_MET) else met
            self.failing.append((label or bench, detail))

    def missing(self, bench, what, goal, label=None):
        self.add(bench, what, goal, MISSING, "" if goal in ("", "yardstick") else MISSING, label)


def inifile_rows(t, results):
    runs = google_benchmark(results, "bench_inifile")
    prog = "`bench_inifile`"

    def row(name, what, goal, judge=None, label=None):
        r = runs.get(name)
        bench = f"{prog} `{name}`"
        if not r:
            t.missing(bench, what, goal, label)
            return
        figure = duration(r["seconds"])
        if "bytes_per_second" in r:
            figure += f" ({rate(r['bytes_per_second'])})"
        t.add(bench, what, goal, figure, judge(r) if judge else "", label)

    def parse_judge(r):
        inih = runs.get("BM_Parse_inih_count")
        if not inih:
            return MISSING
        ratio = inih["seconds"] / r["seconds"]
        return verdict(ratio >= 1, f"{ratio:.1f}× faster than inih" if ratio >= 1
                       else f"{1 / ratio:.2f}× slower than inih")

    size = "a 10.5 MB INI file (10,000 sections, 100,000 keys)"
    row("BM_Parse_TIniFile", f"`TIniFile` on {size}: read, split, index",
        "at least as fast as inih's `ini_parse`", parse_judge, "INI parse")
    row("BM_Parse_inih_count", "inih `ini_parse` on the same file, the handler only counts",
        "yardstick")
    row("BM_Parse_inih_INIReader", "inih's `INIReader` (parse into a map) on the same file",
        "yardstick")
    row("BM_Lookup_TIniFile", "`ReadString` of a random existing key", "under 1 µs on average",
        lambda r: verdict(r["seconds"] < 1e-6), "INI lookup")
    row("BM_Lookup_TIniFile_absent", "`ReadInteger` of a random absent key", "")
    row("BM_Lookup_inih_INIReader", "`INIReader::Get` of a random existing key", "yardstick")


def launcher_rows(t, results):
    runs = google_benchmark(results, "bench_launcher")
    prog = "`bench_launcher`"
    files = "a 1,000-line log and a 10,000-entry clips file"

    def figure(r, p90=True):
        text = ms(r["median_ms"])
        extra = []
        if p90 and "p90_ms" in r:
            extra.append(f"p90 {ms(r['p90_ms'])}")
        if "cpu_median_ms" in r:
            extra.append(f"processor {ms(r['cpu_median_ms'])}")
        return text + (f" ({'; '.join(extra)})" if extra else "")

    def row(name, what, goal, judge=None, label=None, p90=True):
        r = runs.get(name)
        bench = f"{prog} `{name}`"
        if not r or "median_ms" not in r:
            t.missing(bench, what, goal, label)
            return
        t.add(bench, what, goal, figure(r, p90), judge(r) if judge else "", label)

    def under(limit_ms):
        return lambda r: verdict(r["median_ms"] < limit_ms)

    def startup_judge(r):
        floor = runs.get("BM_StartUpFloor/1")
        if not floor or "median_ms" not in floor:
            return MISSING
        ratio = r["median_ms"] / floor["median_ms"]
        detail = f"{ratio:.2f}×"
        if "cpu_median_ms" in r and "cpu_median_ms" in floor:
            detail += f" (processor {r['cpu_median_ms'] / floor['cpu_median_ms']:.2f}×)"
        return verdict(ratio <= 1.3, detail)

    row("BM_LogCall", "one `log` call with a 1,000-line log file: read, cap, append, atomic "
        "rewrite, list refresh (log panel in front)", "median under 1 ms", under(1), "log call")
    row("BM_StartUp", "launcher window created and shown offscreen (`FormCreate`, `FormShow`) "
        f"with {files}", "at most 1.3× the floor", startup_judge, "start-up", p90=False)
    row("BM_StartUpFloor/1", "the floor: a bare window with one `QPlainTextEdit` holding the "
        "same clips file, shown", "yardstick", p90=False)
    row("BM_StartUpFloor/0", "the same bare window with an empty `QPlainTextEdit`", "yardstick",
        p90=False)
    row("BM_EnterToReply/0", f"from Enter to the reply for \"hi\" (with {files})",
        "median under 10 ms", under(10), "Enter to reply (\"hi\")")
    row("BM_EnterToReply/1", "from Enter to the reply for a \"text\" entry found in the clips "
        "file (console line and clipboard, 4 log calls)", "median under 10 ms", under(10),
        "Enter to reply (\"text\" entry)")


def ranking_rows(t, results):
    runs = google_benchmark(results, "bench_ranking")
    prog = "`bench_ranking`"
    catalog = "10,000 clips and 2,000 programs (about 5,100 matches)"

    def row(name, what, goal, label):
        r = runs.get(name)
        bench = f"{prog} `{name}`"
        if not r:
            t.missing(bench, what, goal, label)
            return
        t.add(bench, what, goal, duration(r["seconds"]), verdict(r["seconds"] < 2e-3), label)

    row("Rank_Fi/0", f"`rank(\"fi\")` over {catalog}, every match in order, with 1,000 use "
        "counts", "median under 2 ms", "ranking (all matches)")
    row("Rank_Fi/10", "the same, the first 10 matches", "median under 2 ms",
        "ranking (first 10)")


def unzip_rows(t, results):
    data = read_json(results, "unzip.json")
    bench = "`bench_unzip.sh`"
    what_time = "unpack the reference payload{}: `kv_unzip` against `bsdtar -xf` and `unzip -o -q`"
    what_peak = "peak memory (maximum resident set) unpacking the payload"
    what_big = "peak memory unpacking an archive holding one 1 GiB entry"
    what_big_time = "wall time unpacking the 1 GiB entry (one run each)"
    goal_time = "`kv_unzip` at most 0.5× bsdtar's wall time"
    goal_mem = "`kv_unzip` under 64 MiB"
    if not data:
        t.missing(bench, what_time.format(""), goal_time, "unpack time")
        t.missing(bench, what_peak, goal_mem, "unpacker memory")
        t.missing(bench, what_big, goal_mem, "unpacker memory on a 1 GiB entry")
        return
    times, peak = data["times"], data["peak_kib"]
    payload = f" ({data['files']:,} files, {data['bytes'] / 1e6:.0f} MB)"

    def wall(name):
        r = times[name]
        text = f"{name} {duration(r['mean'])}"
        if r.get("stddev") is not None:
            text += f" ± {duration(r['stddev'])}"
        return text

    ratio = times["kv_unzip"]["mean"] / times["bsdtar"]["mean"]
    t.add(bench, what_time.format(payload) + f"; mean of {data['runs']} runs each",
          goal_time, f"{wall('kv_unzip')}; {wall('bsdtar')}; {wall('unzip')}",
          verdict(ratio <= 0.5, f"{ratio:.2f}× bsdtar"), "unpack time")
    cpu = {n: r["user"] + r["system"] for n, r in times.items()}
    t.add(bench, "processor time (user + system) of the same runs", "",
          f"kv_unzip {duration(cpu['kv_unzip'])}; bsdtar {duration(cpu['bsdtar'])}; "
          f"unzip {duration(cpu['unzip'])}")

    def memory_row(prefix, what, label):
        k = peak.get(prefix + "kv_unzip")
        if k is None:
            t.missing(bench, what, goal_mem, label)
            return
        others = "; ".join(f"{n} {mib(peak[prefix + n])}" for n in ("bsdtar", "unzip")
                           if prefix + n in peak)
        t.add(bench, what, goal_mem, f"kv_unzip {mib(k)}" + (f"; {others}" if others else ""),
              verdict(k < 64 * 1024), label)

    memory_row("payload-", what_peak, "unpacker memory")
    memory_row("big-", what_big if data.get("big", True) else what_big + " (skipped: BIG=0)",
               "unpacker memory on a 1 GiB entry")
    big = data.get("big_seconds", {})
    if "kv_unzip" in big:
        t.add(bench, what_big_time, "",
              "; ".join(f"{n} {duration(big[n])}" for n in ("kv_unzip", "bsdtar", "unzip")
                        if n in big))
    many = data.get("many_seconds", {})
    for kind, what in (("files", "200,000 empty files in 1,000 folders"),
                       ("folders", "70,000 folders")):
        memory_row(kind + "-", f"peak memory unpacking an archive of {what}",
                   f"unpacker memory on {what}")
        if kind + "-kv_unzip" in many:
            t.add(bench, f"wall time unpacking the {what} (one run each)", "",
                  "; ".join(f"{n} {duration(many[kind + '-' + n])}"
                            for n in ("kv_unzip", "bsdtar", "unzip") if kind + "-" + n in many))


def setup_rows(t, results):
    data = read_json(results, "setup.json")
    bench = "`bench_setup.sh`"
    what_big = "`setup --silent` on one 1 GiB entry against `kv_unzip`, best of the runs"
    what_many = "`setup --silent` on 200,000 empty files against `kv_unzip`, best of the runs"
    what_update = "`setup --silent --update` of the 200,000 files against their install"
    what_peak = "peak memory of setup at 200,000 entries: install; update (kv_unzip)"
    if not data:
        for what, goal in ((what_big, "at most 1.2×"), (what_many, "at most 1.2×"),
                           (what_update, "at most 1.5×"), (what_peak, "under 64 MiB")):
            t.missing(bench, what, goal, "setup " + what.split(" ")[0])
        return
    best, peak = data["best_seconds"], data["peak_kib"]

    def ratio_row(what, goal, limit, a, b, label):
        if a not in best or b not in best:
            t.missing(bench, what, goal, label)
            return
        r = best[a] / best[b]
        t.add(bench, what, goal, f"{duration(best[a])} against {duration(best[b])}",
              verdict(r <= limit, f"{r:.2f}×"), label)

    ratio_row(what_big, "at most 1.2× kv_unzip", 1.2, "big-setup", "big-kv_unzip",
              "setup time on a 1 GiB entry")
    ratio_row(what_many, "at most 1.2× kv_unzip", 1.2, "many-setup", "many-kv_unzip",
              "setup time on 200,000 files")
    ratio_row(what_update, "at most 1.5× the install", 1.5, "many-update", "many-setup",
              "update time on 200,000 files")
    most = max(peak.get("many-setup", 0), peak.get("many-update", 0))
    t.add(bench, what_peak, "under 64 MiB",
          f"{mib(peak.get('many-setup', 0))}; {mib(peak.get('many-update', 0))} "
          f"({mib(peak.get('many-kv_unzip', 0))})", verdict(most < 64 * 1024),
          "setup memory at 200,000 entries")


def update_rows(t, results):
    data = read_json(results, "update.json")
    bench = "`bench_update.sh`"
    payloads = (("real", "the real payload (about 14,000 files copied from this machine)"),
                ("many", "200,000 small files"))
    runs = (("update-same", "an update where nothing changed", "at most 1.1× the install", 1.1),
            ("update-moved", "an update where every entry's time moved by 2 s",
             "at most 1.5× the install", 1.5),
            ("update-changed", "an update where every file's bytes changed", "", None),
            ("uninstall", "the uninstall", "at most 1× the install", 1.0))
    best = (data or {}).get("best_seconds", {})
    for payload, where in payloads:
        base = best.get(f"{payload}-install")
        for run, what, goal, limit in runs:
            key = f"{payload}-{run}"
            text = f"`setup --silent`: {what}, on {where}, against its install"
            label = f"{run} of {payload}"
            if key not in best or base is None:
                if limit is not None:
                    t.missing(bench, text, goal, label)
                continue
            r = best[key] / base
            figure = f"{duration(best[key])} against {duration(base)}"
            if limit is None:
                t.add(bench, text, goal, f"{figure} ({r:.2f}×)")
            else:
                t.add(bench, text, goal, figure, verdict(r <= limit, f"{r:.2f}×"), label)


def memory_rows(t, results):
    data = read_json(results, "memory.json")
    bench = "`bench_memory.sh`"
    goal = "under 64 MiB"
    cases = (("sample", "launcher idle with the sample clips file and a 3-line log: peak "
                        "resident set (VmHWM)", "launcher idle memory"),
             ("full", "launcher idle with a 10,000-entry clips file and a 1,000-line log: "
                      "peak resident set (VmHWM)", "launcher idle memory with large files"))
    for files, what, label in cases:
        found = [r for r in (data or {}).get("launcher_idle", []) if r["files"] == files]
        if not found:
            t.missing(bench, what, goal, label)
            continue
        by = {r["platform"]: r for r in found}
        main = by.get("xcb") or by.get("offscreen")
        where = {"xcb": "on X11 (Xvfb)", "offscreen": "offscreen"}
        parts = [f"{mib(main['hwm_kib'])} {where[main['platform']]}"]
        parts += [f"{mib(r['hwm_kib'])} {where.get(p, p)}" for p, r in by.items() if r is not main]
        parts.append(f"Pss {mib(main['pss_kib'])}")
        worst = max(r["hwm_kib"] for r in found)
        t.add(bench, what, goal, "; ".join(parts), verdict(worst < 64 * 1024), label)


def summon_rows(t, results):
    data = read_json(results, "summon.json")
    bench = "`bench_summon.sh`"
    what_summon = ("summon latency: Ctrl+Alt+K pressed (XTest) with the resident launcher behind a "
                   "full-screen window, until its window holds the focus above it, on Xvfb")
    what_fresh = "a fresh bare Qt window (`QWidget`) created and shown until mapped, on Xvfb"
    what_hand = "a second start of the launcher handing over to the running one: exec to exit"
    goal_summon, goal_hand = "median under 16 ms", "median under 50 ms"
    if not data:
        t.missing(bench, what_summon, goal_summon, "summon latency")
        t.missing(bench, what_fresh, "yardstick")
        t.missing(bench, what_hand, goal_hand, "second-start hand-over")
        return
    load = ", ".join(f"{x:.2f}" for x in data["load_before"])

    def figure(s, extra=""):
        return f"{ms(s['median'])} (p90 {ms(s['p90'])}; {s['n']} runs{extra})"

    s = data.get("summon_ms")
    if s:
        failed = data.get("summon_failures", 0)
        fresh = data.get("fresh_ms")
        detail = f"{s['median'] / fresh['median']:.2f}× a fresh window" if fresh else ""
        t.add(bench, what_summon + f" (load average at the start {load})", goal_summon,
              figure(s, f"; {failed} presses missed" if failed else ""),
              verdict(s["median"] < 16 and not failed, detail), "summon latency")
    else:
        t.missing(bench, what_summon, goal_summon, "summon latency")
    if data.get("fresh_ms"):
        t.add(bench, what_fresh, "yardstick", figure(data["fresh_ms"]))
    else:
        t.missing(bench, what_fresh, "yardstick")
    h = data.get("handover_ms")
    if h:
        t.add(bench, what_hand + " (hyperfine)", goal_hand,
              figure(h, f"; processor {ms(data['handover_cpu_ms'])}"),
              verdict(h["median"] < 50), "second-start hand-over")
    else:
        t.missing(bench, what_hand, goal_hand, "second-start hand-over")


def machine_lines(run):
    if not run:
        return ["Machine and date: not recorded (run `scripts/bench.sh`)."]
    cpu = run.get("cpu") or "unknown processor"
    if run.get("mhz"):
        cpu += f", {float(run['mhz']) / 1000:.1f} GHz"
    parts = [f"{run.get('cpus')} CPUs ({cpu})"]
    if run.get("memory_bytes"):
        parts.append(f"{run['memory_bytes'] / 2**30:.1f} GiB RAM")
    for key in ("os", "compiler"):
        if run.get(key):
            parts.append(run[key])
    if run.get("build_type"):
        parts.append(f"{run['build_type']} build (preset `bench`)")
    lines = ["Machine: " + ", ".join(parts) + "."]
    date = run.get("date", "")[:16].replace("T", " ")
    when = f"Run: {date} UTC"
    commit = run.get("commit") or ""
    if commit:
        when += f", commit `{commit.removesuffix('-dirty')}`"
        if commit.endswith("-dirty"):
            when += " with uncommitted changes in the tree"
    if run.get("seconds") is not None:
        minutes, seconds = divmod(run["seconds"], 60)
        when += f", {minutes} min {seconds} s"
    load = ", ".join(f"{x:.2f}" for x in run["load_start"])
    lines.append(f"{when}; load average (1, 5, 15 min) at the start: {load}.")
    other = run.get("other_cpu_seconds")
    if other is not None and run.get("seconds"):
        share = other / run["seconds"]
        text = (f"Other processes meanwhile: {other:.0f} processor seconds, on average "
                f"{share:.2f} of the {run.get('cpus')} CPUs")
        if run.get("steal_seconds", 0) >= 1:
            text += f"; time taken by the virtual machine's host: {run['steal_seconds']:.0f} s"
        if share >= 0.2:
            text += (". Wall-clock figures are longer than on an idle machine, processor times "
                     "less so")
        lines.append(text + ".")
    return lines


def table(args):
    t = Table()
    inifile_rows(t, args.results)
    launcher_rows(t, args.results)
    ranking_rows(t, args.results)
    unzip_rows(t, args.results)
    setup_rows(t, args.results)
    update_rows(t, args.results)
    memory_rows(t, args.results)
    summon_rows(t, args.results)
    run = read_json(args.results, "run.json")

    out = [BEGIN, ""]
    for line in machine_lines(run):
        out += [line, ""]
    out.append("| Benchmark | What is measured | Goal | Figure | Met |")
    out.append("|---|---|---|---|---|")
    out += ["| " + " | ".join(row) + " |" for row in t.rows]
    out.append("")
    out.append(f"Command: `{run['command'] if run else 'scripts/bench.sh'}`.")
    out.append("")
    if t.failing:
        out.append("Goals not met in this run: " +
                   "; ".join(f"{label}: {detail}" for label, detail in t.failing) + ".")
    else:
        out.append("Every goal is met in this run.")
    out += ["", END]

    with open(args.readme) as f:
        text = f.read()
    begin, end = text.find(BEGIN), text.find(END)
    if begin < 0 or end < begin:
        sys.exit(f"{args.readme}: the markers {BEGIN} and {END} are missing")
    text = text[:begin] + "\n".join(out) + text[end + len(END):]
    with open(args.readme, "w") as f:
        f.write(text)
    print("\n".join(out[1:-1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", default=os.path.join(ROOT, "build/bench/results"))
    parser.add_argument("--readme", default=os.path.join(ROOT, "bench/README.md"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build/bench"))
    sub = parser.add_subparsers(dest="action", required=True)
    s = sub.add_parser("stamp")
    s.add_argument("when", choices=("start", "end"))
    s.add_argument("--own", help="the children's line of the calling shell's `times`")
    s.add_argument("--command", default="scripts/bench.sh", help="the command that ran (start)")
    sub.add_parser("table")
    args = parser.parse_args()
    stamp(args) if args.action == "stamp" else table(args)


if __name__ == "__main__":
    main()
