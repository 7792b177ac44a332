#!/usr/bin/env python3
"""The installer's kill harness; see scripts/kill-campaign.sh for the usage.

Each round restores a world (an isolated home with its configuration, data, desktop and temporary
folders) to the state before an operation, runs the operation under strace with SIGKILL injected
at the N-th call of one kind of system call, then:

  1. a recovery run (a setup that finishes or undoes what it finds, then stops at a missing
     archive) and a look at the world: every component as it was before the operation or as a
     complete operation leaves it (the uninstall removes file by file: there, every file as it
     was or gone); every file of the user still there, at its name or as a .bak copy;
  2. the next good run of the operation: it must end with status 0 (or find nothing left to do)
     and leave the world exactly as a complete operation does: no debris (.kvunzip-*, temporary
     files of setup's writers, $TMPDIR/kestrovane-setup-*), no journal, no file more or less.

A fault is printed with its reproduction: scenario, kind and N.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

# The kinds of system calls a kill is injected at: strace counts each call of the set on its own,
# per thread, so "N" is the N-th call of any one of them in any one thread.
KINDS = {
    "openat": "open,openat,creat",
    "rename": "rename,renameat,renameat2",
    "unlink": "unlink,unlinkat,rmdir",
    "fsync": "fsync,fdatasync",
    "write": "write,pwrite64,writev",
    "mkdir": "mkdir,mkdirat",
    "time": "utimensat",
}
SCENARIOS = ["install", "update", "uninstall", "recovery"]

SETUP_INFO = (
    "[General]\r\nAppName=Tovrik Notes\r\nCompanyName=Lunebrook\r\n"
    "SetupPath=~/apps/tools/Tovrik\r\n"
    "[Shortcut]\r\nLinkName=/bin/tovrik\r\nIcon=/share/tovrik.svg\r\n"
    "[Files]\r\nKeep=Kestrovane.clip\r\n"
)
FOLDER = "home/apps/tools/Tovrik"  # in the world; its parents are made by the install
# Written by the user while a killed run waits for its recovery, beside the folders it made.
LATE_FILE = "home/apps/other-app/data.txt"
# The archives' files, whose times count too: an update gives one of them only a new time.
ARCHIVE_FILES = {"bin/tovrik", "readme.txt", "Kestrovane.clip", "share/tovrik.svg",
                 "data/numbers.txt", "data/unchanged.txt", "lib/big.bin", "plugins/new.so"}
# What a run leaves behind when it is killed (the temporary names of setup's writers end in a
# dot and six letters or digits).
DEBRIS = re.compile(r"(^|/)\.kvunzip-|[^/]\.[A-Za-z0-9]{6}$|(^|/)kestrovane-setup-[A-Za-z0-9]{6}")


def late(path):
    # The user's late file and the folders it needs (home/apps stays for it).
    return path == LATE_FILE or LATE_FILE.startswith(path + "/") and path != "home"


def component(path):
    if FOLDER.startswith(path + "/") and path.startswith("home/apps"):
        return "files"  # the folders above it that the install makes
    if path == FOLDER + "/setup-manifest.txt":
        return "list"
    if path.startswith(FOLDER):
        return "files"
    if path.startswith("home/.config/kestrovane-setup"):
        return "record"
    if path.startswith("home/Desktop"):
        return "shortcut"
    if path.startswith("home/.local/share/applications") or path.startswith(
        "home/.local/share/icons"
    ):
        return "menu"
    if path.startswith("home/.config/autostart"):
        return "autostart"
    if path.startswith("home/.local/share/kestrovane-setup"):
        return "journal"
    if path.startswith("tmp"):
        return "temporary"
    return "user"


def snapshot(world):
    """Every entry below the world: path -> (type, mode, sha256 or link target)."""
    state = {}
    for top, dirs, files in os.walk(world):
        for name in dirs + files:
            full = os.path.join(top, name)
            rel = os.path.relpath(full, world)
            st = os.lstat(full)
            mode = "%o" % (st.st_mode & 0o7777)
            if os.path.islink(full):
                state[rel] = ("l", "", os.readlink(full))
            elif os.path.isdir(full):
                state[rel] = ("d", mode, "")
            else:
                with open(full, "rb") as f:
                    data = f.read()
                if rel == FOLDER + "/setup-manifest.txt":
                    # Without the files' identities: file numbers and change times differ from
                    # one run to the next.
                    data = re.sub(rb"(?m)^(file\t[^\t]*\t[^\t]*\t[^\t\r\n]*)\t[0-9a-f]{16}", rb"\1",
                                  data)
                if rel.startswith(FOLDER + "/") and rel[len(FOLDER) + 1:] in ARCHIVE_FILES:
                    mode += "@%d" % st.st_mtime_ns
                state[rel] = ("f", mode, hashlib.sha256(data).hexdigest())
                if rel == FOLDER + "/setup-manifest.txt":
                    # Also without the count of the folders above the install that it made: a
                    # folder the user wrote into after a kill is the user's, and the next run
                    # rightly counts one folder fewer.
                    rest = b"\n".join(l for l in data.split(b"\n") if not l.startswith(b"parents\t"))
                    state[rel] += (hashlib.sha256(rest).hexdigest(),)
    # A lock file that no run holds is free to take: not the state of the machine.
    return {p: v for p, v in state.items() if not p.endswith(".lock")}


def differences(a, b):
    out = []
    for p in sorted(set(a) | set(b)):
        if p not in b:
            out.append("gone: " + p)
        elif p not in a:
            out.append("more: " + p)
        elif a[p] != b[p]:
            out.append("changed: " + p)
    return out


def by_component(state):
    parts = {}
    for p, v in state.items():
        parts.setdefault(component(p), {})[p] = v
    return parts


class World:
    """One worker's folders: the distribution, the probe (setup without archives), the world."""

    def __init__(self, base, setup, index):
        self.base = os.path.join(base, "w%d" % index)
        self.dist = os.path.join(self.base, "dist")
        self.probe = os.path.join(self.base, "probe")
        self.world = os.path.join(self.base, "world")
        self.saved = os.path.join(self.base, "saved")
        shutil.rmtree(self.base, ignore_errors=True)
        for d in (self.dist, self.probe, self.saved):
            os.makedirs(d)
        for d in (self.dist, self.probe):
            shutil.copy2(setup, os.path.join(d, "setup"))
            with open(os.path.join(d, "Setup.info"), "w", newline="") as f:
                f.write(SETUP_INFO)
        self.make_archives()

    def make_archives(self):
        src = os.path.join(self.base, "payload")
        rng = random.Random(7)
        files = {
            "bin/tovrik": (b"#!/bin/sh\necho tovrik\n", 0o755),
            "readme.txt": (b"first readme\n", 0o644),
            "Kestrovane.clip": (b"[Commands]\nhi=hello\n", 0o644),
            "share/tovrik.svg": (b"<svg xmlns='http://www.w3.org/2000/svg'/>\n", 0o644),
            "data/numbers.txt": ("".join("%d\n" % i for i in range(30000)).encode(), 0o644),
            "data/unchanged.txt": (b"the same in both\n", 0o644),
            "lib/big.bin": (bytes(rng.getrandbits(8) for _ in range(300000)), 0o644),
        }
        for rel, (data, mode) in files.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
            os.utime(path, (1700000000, 1700000000))
        zip_tree(src, os.path.join(self.dist, "SetupFiles.zip"))
        # The update: some files changed, some not (same bytes and times), one only in its time,
        # one new.
        os.utime(os.path.join(src, "share/tovrik.svg"), (1700003600, 1700003600))
        for rel, data in {
            "readme.txt": b"second readme\n",
            "Kestrovane.clip": b"[Commands]\nhi=hello again\n",
            "data/numbers.txt": "".join("%d\n" % (i * 2) for i in range(30000)).encode(),
            "plugins/new.so": b"new plugin\n",
        }.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (1700003600, 1700003600))
        zip_tree(src, os.path.join(self.dist, "UpdateFiles.zip"))

    def env(self):
        home = os.path.join(self.world, "home")
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.base, "runtime"),
            "TMPDIR": os.path.join(self.world, "tmp"),
            "LANG": "C.UTF-8",
        }

    def fresh(self):
        shutil.rmtree(self.world, ignore_errors=True)
        home = os.path.join(self.world, "home")
        os.makedirs(os.path.join(home, "Desktop"))
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(self.world, "tmp"))
        os.makedirs(os.path.join(self.base, "runtime"), mode=0o700, exist_ok=True)
        with open(os.path.join(home, ".config/user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="%s"\n' % os.path.join(home, "Desktop"))
        with open(os.path.join(home, "notes.txt"), "w") as f:
            f.write("the user's notes, outside the folder\n")

    def save(self, name):
        target = os.path.join(self.saved, name)
        shutil.rmtree(target, ignore_errors=True)
        subprocess.run(["cp", "-a", self.world, target], check=True)

    def restore(self, name):
        shutil.rmtree(self.world, ignore_errors=True)
        subprocess.run(["cp", "-a", os.path.join(self.saved, name), self.world], check=True)

    def folder(self):
        return os.path.join(self.world, FOLDER)

    def command(self, op):
        setup = os.path.join(self.dist, "setup")
        if op == "install":
            return [setup, "--silent"]
        if op == "update":
            return [setup, "--silent", "--update"]
        own = os.path.join(self.folder(), "setup")
        if os.path.isfile(own):
            return [own, "--uninstall", "--silent"]
        return [setup, "--uninstall", "--silent", "--dir", self.folder()]

    def probe_command(self):
        # Recovers what it finds, then stops: the probe has no archive to install.
        return [os.path.join(self.probe, "setup"), "--silent", "--update", "--dir", self.folder()]

    def run(self, argv, kill=None, timeout=120):
        """Runs setup; with kill=(kind, n) under strace. Returns (status, killed, output)."""
        if kill:
            calls = KINDS[kill[0]]
            argv = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
                    "-e", "inject=%s:signal=KILL:when=%d" % (calls, kill[1]), "--"] + argv
        p = subprocess.run(argv, env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                           cwd=self.base)
        killed = p.returncode in (-9, 137)
        return p.returncode, killed, p.stdout.decode("utf-8", "replace")

    def count_calls(self, argv, kind):
        """The largest N that a kill of this kind can reach in this run."""
        out = os.path.join(self.base, "count.txt")
        subprocess.run(["strace", "-f", "-qq", "-o", out, "-e", "trace=" + KINDS[kind], "--"]
                       + argv, env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.base)
        counts = {}
        with open(out, errors="replace") as f:
            for line in f:
                m = re.match(r"(\d+)\s+(\w+)\(", line)
                if m:
                    key = (m.group(1), m.group(2))
                    counts[key] = counts.get(key, 0) + 1
        return max(counts.values()) if counts else 0


def zip_tree(src, archive):
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-qrX", archive, "."], cwd=src, check=True)


def user_contents(w):
    """The contents only the user has: each must stay somewhere in the world."""
    return {
        "home/notes.txt": hashlib.sha256(b"the user's notes, outside the folder\n").hexdigest(),
        FOLDER + "/readme.txt": hashlib.sha256(b"my readme\n").hexdigest(),
        FOLDER + "/Kestrovane.clip": hashlib.sha256(b"my clips\n").hexdigest(),
        FOLDER + "/mine.txt": hashlib.sha256(b"a file of the user's\n").hexdigest(),
        LATE_FILE: hashlib.sha256(b"written after the kill\n").hexdigest(),
    }


class Campaign:
    def __init__(self, w, scenario):
        self.w = w
        self.scenario = scenario
        self.op = "update" if scenario == "recovery" else scenario
        self.prepare()

    def edit_as_user(self):
        folder = self.w.folder()
        for rel, text in (("readme.txt", "my readme\n"), ("Kestrovane.clip", "my clips\n"),
                          ("mine.txt", "a file of the user's\n")):
            with open(os.path.join(folder, rel), "w") as f:
                f.write(text)

    def prepare(self):
        w = self.w
        w.fresh()
        if self.op != "install":
            rc, _, out = w.run(w.command("install"))
            if rc != 0:
                raise SystemExit("the install for the %s rounds failed: %s" % (self.op, out))
            self.edit_as_user()
        w.save("old")
        self.old = snapshot(w.world)
        self.user = {p: h for p, h in user_contents(w).items()
                     if p in self.old and self.old[p][2] == h}
        rc, _, out = w.run(w.command(self.op))
        if rc != 0:
            raise SystemExit("a complete %s failed: %s" % (self.op, out))
        self.new = snapshot(w.world)
        w.save("new")
        rc, _, _ = w.run(w.command(self.op))
        # A second complete run (what the next good run does after a finished one).
        self.new2 = snapshot(w.world) if rc == 0 else self.new
        self.start = "old"
        if self.scenario == "recovery":
            # A world left by an update killed half way; its recovery is what gets killed.
            w.restore("old")
            n = max(1, self.calls(w.command(self.op), "rename") // 2)
            w.run(w.command(self.op), kill=("rename", n))
            w.save("killed")
            self.start = "killed"

    def calls(self, argv, kind):
        self.w.restore(self.start if hasattr(self, "start") else "old")
        return self.w.count_calls(argv, kind)

    def target(self):
        return self.w.probe_command() if self.scenario == "recovery" else self.w.command(self.op)

    def reach(self, kind):
        self.w.restore(self.start)
        return self.w.count_calls(self.target(), kind)

    def late_file(self):
        # The user writes beside the folders the killed run made.
        if os.path.isdir(os.path.join(self.w.world, "home/apps")):
            path = os.path.join(self.w.world, LATE_FILE)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("written after the kill\n")
            self.user_now[LATE_FILE] = user_contents(self.w)[LATE_FILE]
            self.wrote_late = True

    def user_lost(self, state):
        hashes = {v[2] for v in state.values() if v[0] == "f"}
        return [p for p, h in self.user_now.items() if h not in hashes]

    def view(self, state, debris=False):
        """The state as compared: without the user's late file (and home/apps, which stays for
        it), and with debris=True without debris (looked at after the next run)."""
        # Folders outside the install folder (the data and configuration folders any run makes)
        # are no component of the install.
        kept = {p: v for p, v in state.items()
                if not (self.wrote_late and late(p)) and not (debris and DEBRIS.search(p))
                and not (v[0] == "d" and component(p) != "files")}
        return {p: (v[:2] + v[3:] if self.wrote_late and len(v) > 3 else v[:3])
                for p, v in kept.items()}

    def old_or_new(self, state):
        """Why the state is neither as before nor as after a complete run ('' when it is one)."""
        state = self.view(state, True)
        sides = [self.view(s, True) for s in (self.old, self.new, self.new2)]
        if self.op == "uninstall":
            # File by file: each as it was or gone; the other components whole.
            parts = by_component(state)
            old, new = by_component(sides[0]), by_component(sides[1])
            why = []
            for name in sorted(set(parts) | set(old) | set(new)):
                mine = parts.get(name, {})
                if name in ("files", "list"):
                    bad = [p for p, v in mine.items()
                           if old.get(name, {}).get(p) != v and new.get(name, {}).get(p) != v]
                    if bad:
                        why.append("%s: %s" % (name, ", ".join(sorted(bad)[:4])))
                elif mine != old.get(name, {}) and mine != new.get(name, {}):
                    why.append("%s: neither as before nor as after (%s)" % (name, "; ".join(
                        differences(new.get(name, {}), mine)[:3])))
            return "; ".join(why)
        if any(side == state for side in sides):
            return ""
        parts = by_component(state)
        why = []
        for name in sorted(set(parts) | set(by_component(sides[0])) | set(by_component(sides[1]))):
            mine = parts.get(name, {})
            if not any(by_component(side).get(name, {}) == mine for side in sides):
                why.append("%s: %s" % (name, "; ".join(
                    differences(by_component(sides[1]).get(name, {}), mine)[:3])))
        if not why:
            told = ["%s %s" % (name, "as before" if by_component(sides[0]).get(name, {}) == mine
                               else "as after") for name, mine in sorted(parts.items())]
            return "mixed: " + ", ".join(told)
        return "; ".join(why)

    def round(self, kind, n):
        """One kill and its checks; returns (reached, faults)."""
        w = self.w
        w.restore(self.start)
        self.user_now = dict(self.user)
        self.wrote_late = False
        _, killed, _ = w.run(self.target(), kill=(kind, n))
        if not killed:
            return False, []
        faults = []
        self.late_file()
        rc, _, out = w.run(w.probe_command())
        state = snapshot(w.world)
        why = self.old_or_new(state)
        if why:
            faults.append("after the recovery: " + why)
        lost = self.user_lost(state)
        if lost:
            faults.append("user's file lost after the recovery: " + ", ".join(lost))
        rc, _, out = w.run(w.command(self.op))
        state = snapshot(w.world)
        rest = self.view(state)
        done = rest in (self.view(self.new), self.view(self.new2))
        if rc != 0 and not done:
            faults.append("next run ended with %d: %s" % (rc, out.strip().splitlines()[-1:]))
        elif not done:
            faults.append("after the next run: " + "; ".join(
                differences(self.view(self.new), rest)[:6]))
        lost = self.user_lost(state)
        if lost:
            faults.append("user's file lost after the next run: " + ", ".join(lost))
        return True, faults


def points(limit, mode, sample, rng):
    if limit <= 0:
        return []
    if mode == "full" or limit <= sample:
        return list(range(1, limit + 1))
    # The run's own work comes after the program's start: the later calls are sampled more.
    half = sample // 2
    late = rng.sample(range(max(1, limit * 2 // 3), limit + 1), min(half, limit - limit * 2 // 3))
    early = rng.sample(range(1, limit + 1), sample - len(late))
    return sorted(set(late) | set(early))


def work(args, index, jobs):
    w = World(args.base, args.setup, index)
    rng = random.Random(args.seed + index)
    results = []
    for scenario in args.scenarios:
        c = Campaign(w, scenario)
        for kind in args.kinds:
            limit = c.reach(kind)
            chosen = ([int(n) for n in args.at.split(",")] if args.at
                      else points(limit, args.mode, args.sample, rng))
            ns = [n for i, n in enumerate(chosen) if i % jobs == index]
            for n in ns:
                reached, faults = c.round(kind, n)
                results.append({"scenario": scenario, "kind": kind, "n": n, "limit": limit,
                                "reached": reached, "faults": faults})
                if faults and args.verbose:
                    print("FAULT %s %s N=%d: %s" % (scenario, kind, n, " | ".join(faults)),
                          flush=True)
    if not args.keep:
        shutil.rmtree(w.base, ignore_errors=True)
    return results


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--setup", required=True)
    p.add_argument("--base", required=True)
    p.add_argument("--mode", choices=["full", "sample"], default="sample")
    p.add_argument("--sample", type=int, default=40)
    p.add_argument("--kinds", default=",".join(KINDS))
    p.add_argument("--scenarios", default=",".join(SCENARIOS))
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--at", default="", help="only these N (a reproduction), e.g. 17,18")
    p.add_argument("--json")
    p.add_argument("--keep", action="store_true")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    args.kinds = [k for k in args.kinds.split(",") if k]
    args.scenarios = [s for s in args.scenarios.split(",") if s]
    for k in args.kinds:
        if k not in KINDS:
            p.error("unknown kind %s (%s)" % (k, ", ".join(KINDS)))
    for s in args.scenarios:
        if s not in SCENARIOS:
            p.error("unknown scenario %s (%s)" % (s, ", ".join(SCENARIOS)))
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(work, args, i, args.jobs) for i in range(args.jobs)]
        results = [r for f in futures for r in f.result()]
    rounds = len(results)
    reached = [r for r in results if r["reached"]]
    faulty = [r for r in results if r["faults"]]
    print("\nScenario   kind    rounds  kills  faults  (calls of the kind in a run)")
    for s in args.scenarios:
        for k in args.kinds:
            rs = [r for r in results if r["scenario"] == s and r["kind"] == k]
            if rs:
                print("%-10s %-7s %6d %6d %7d  (%d)" % (
                    s, k, len(rs), sum(r["reached"] for r in rs),
                    sum(bool(r["faults"]) for r in rs), rs[0]["limit"]))
    print("\n%d rounds, %d kill points reached, %d faults, %.0f s" % (
        rounds, len(reached), len(faulty), time.time() - started))
    for r in faulty:
        print("FAULT  %s, kill at %s N=%d: %s\n       again: scripts/kill-campaign.sh --scenarios %s "
              "--kinds %s --at %d --jobs 1" % (r["scenario"], r["kind"], r["n"],
                                              " | ".join(r["faults"]), r["scenario"], r["kind"],
                                              r["n"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rounds": rounds, "reached": len(reached), "faults": len(faulty),
                       "seconds": round(time.time() - started), "results": results}, f, indent=1)
    return 1 if faulty else 0


if __name__ == "__main__":
    sys.exit(main())
