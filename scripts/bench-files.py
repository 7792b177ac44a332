#!/usr/bin/env python3
"""The launcher's files for the whole-process benchmarks, written the way the launcher writes
them (CR LF): bench-files.py <folder> sample|full

sample: the shipped sample clips file and a 3-line log.
full:   a 10,000-entry clips file, a 1,000-line log, and 2,000 desktop entries in
        <folder>/data/applications (point XDG_DATA_HOME there; entries as a large system has
        them: localized, with keywords, a few hidden, their programs on PATH)."""
import os
import shutil
import sys

folder, kind = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


def write(name, lines):
    with open(os.path.join(folder, name), "w", newline="") as f:
        f.writelines(line + "\r\n" for line in lines)


if kind == "sample":
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "launcher", "Kestrovane.clip"), folder)
    write("Kestrovane.log", [f"15/12/2026 12:30:0{i} - Info: ExecuteCommand: hi" for i in range(3)])
    sys.exit(0)

clips = ["; generated", "[Commands]"]
for i in range(10000):
    if i == 5000:
        clips.append("snippet=text;Kind regards, the bench")
    clips.append(f"entry{i}=site;https://example.org/page/{i}")
write("Kestrovane.clip", clips)
write("Kestrovane.log", [f"15/12/2026 12:30:{10 + i % 50} - Info: ExecuteCommand: command number {i}"
                         for i in range(1000)])
apps = os.path.join(folder, "data", "applications")
os.makedirs(apps, exist_ok=True)
for i in range(2000):
    hidden = "NoDisplay=true\n" if i % 50 == 0 else ""
    with open(os.path.join(apps, f"org.example.Program{i}.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Program {i}\nName[de]=Programm {i}\n"
                f"GenericName=Tool\nKeywords=work;tool;number{i};\nExec=true --window {i} %U\n"
                f"TryExec=true\nIcon=program{i}\nTerminal=false\n{hidden}")
