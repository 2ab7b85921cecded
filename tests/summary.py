#!/usr/bin/python3
"""The closing summary of scripts/run-tests: for each stage, what ran, what
failed and what was skipped and why, read from the JUnit files ctest wrote.

usage: summary.py STAGE=FILE.xml ...   (a stage whose file is missing did not run)
The last line is "N passed, N failed" over all stages."""
import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    out = "".join(e.text or "" for e in case.iter("system-out"))
    for line in out.splitlines():
        m = re.search(r"skipped: (.*)", line, re.I)
        if m:
            return m.group(1).strip()
    lines = out.splitlines()
    for i, line in enumerate(lines):  # gtest: "file:line: Skipped" then the message
        if line.rstrip().endswith("Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    return "no reason given"


def short(name, width=70):
    return name if len(name) <= width else name[:width - 3] + "..."


passed = failed = 0
for arg in sys.argv[1:]:
    stage, path = arg.split("=", 1)
    try:
        cases = list(ET.parse(path).getroot().iter("testcase"))
    except (OSError, ET.ParseError):
        print(f"{stage}: did not run (no {path})")
        failed += 1
        continue
    bad = [c for c in cases if c.find("failure") is not None or c.find("error") is not None]
    skipped = [c for c in cases if c.find("skipped") is not None and c not in bad]
    good = len(cases) - len(bad) - len(skipped)
    passed += good
    failed += len(bad)
    print(f"{stage}: {good} passed, {len(bad)} failed, {len(skipped)} skipped")
    for c in bad:
        print(f"  failed:  {short(c.get('name'))}")
    why = {}
    for c in skipped:
        why.setdefault(reason(c), []).append(c.get("name"))
    for r, names in sorted(why.items()):
        shown = ", ".join(short(n, 40) for n in names[:3]) + (f" and {len(names) - 3} more" if len(names) > 3 else "")
        print(f"  skipped: {shown}: {r}")
print(f"{passed} passed, {failed} failed")
