#!/usr/bin/python3 -u
"""Filters ctest's output for a terminal: each test's line keeps its number,
the name cut to 70 characters, and the result, so that lines stay under 120
characters however long the longest name is.  Other lines pass unchanged."""
import re
import sys

LINE = re.compile(r"^( *\d+/\d+ +Test +#\d+: )(\S+) \.*\s*(.*)$")
for line in sys.stdin:
    m = LINE.match(line.rstrip("\n"))
    if m:
        name = m.group(2)
        if len(name) > 70:
            name = name[:67] + "..."
        line = f"{m.group(1)}{name + ' ':.<72} {m.group(3)}\n"
    sys.stdout.write(line)
