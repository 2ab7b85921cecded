#!/usr/bin/python3
"""Reads a terminal's screen as `tmux capture-pane -e -p` prints it (text with
SGR colour sequences) and prints facts about orbview's picture on it as
key=value lines: the cells in the rim's colour (magenta) and where they lie
against the circle that the 640x480 screen's disc (centre 319,238, radius 217
pixels) gives on a COLSxROWS terminal, and the cells in the coastline colour
(light green).  With "native", the screen is the terminal's braille dots
(2x4 a cell, the whole terminal) laid out for its size: the strips maxy / 24
high and at least 8 dots, the disc the 640x480 screen's scaled by the
largest factor that fits its 636x439 viewport into the drawing viewport.

usage: tty_cells.py COLS ROWS [native] <capture"""
import math
import re
import sys

cols, rows = int(sys.argv[1]), int(sys.argv[2])
native = len(sys.argv) > 3 and sys.argv[3] == "native"
text = sys.stdin.read()

if native:
    maxx, maxy = 2 * cols - 1, 4 * rows - 1
    h = max(maxy // 24, 8)
    vx_max, vy_max = maxx - 3, (maxy - 1 - h) - h - 1
    k = min(vx_max / 636, vy_max / 439)
    r = int(217.97 * k)  # the 640x480 screen's radius before it is cut to 217
    cx = (1 + vx_max // 2 + 0.5) / 2
    cy = (h + vy_max // 2 + 0.5) / 4
    rx, ry = r / 2, r / 4
else:
    # The picture's place, as the terminal display fits it (1:2 cells).
    height = rows
    width = (2 * rows * 8 + 3) // 6
    if width > cols:
        width = cols
        height = max(1, min(rows, (2 * width * 3 + 8) // 16))
    left, top = (cols - width) // 2, (rows - height) // 2
    cx = left + 319.5 * width / 640
    cy = top + 238.5 * height / 480
    rx = 217 * width / 640
    ry = 217 * height / 480

MAGENTA, LIGHT_GREEN = 5, 10  # ANSI colour numbers
cells = {}  # (col, row) -> (char, ansi fg)
sgr = re.compile(r"\x1b\[([0-9;]*)m")
for row, line in enumerate(text.split("\n")):
    fg = None
    col = 0
    i = 0
    while i < len(line):
        m = sgr.match(line, i)
        if m:
            ps = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(ps):
                p = ps[j]
                if p == 0 or p == 39:
                    fg = None
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif p in (38, 48) and j + 2 < len(ps) and ps[j + 1] == 5:
                    if p == 38:
                        fg = ps[j + 2] if ps[j + 2] < 16 else None
                    j += 2
                j += 1
            i = m.end()
            continue
        cells[(col, row)] = (line[i], fg)
        col += 1
        i += 1

def lit(c):
    return c[0] != " "

rim = [k for k, c in cells.items() if lit(c) and c[1] == MAGENTA]
coast = [k for k, c in cells.items() if lit(c) and c[1] == LIGHT_GREEN]
braille = sum(1 for c in cells.values() if "\u2800" <= c[0] <= "\u28ff")
print(f"braille={braille}")
print(f"magenta={len(rim)}")
print(f"coast={len(coast)}")
print(f"expect_cx={cx:.1f}\nexpect_cy={cy:.1f}\nexpect_rx={rx:.1f}\nexpect_ry={ry:.1f}")
if rim:
    xs = [k[0] for k in rim]
    ys = [k[1] for k in rim]
    mcx = (min(xs) + max(xs) + 1) / 2
    mcy = (min(ys) + max(ys) + 1) / 2
    mrx = (max(xs) - min(xs) + 1) / 2
    mry = (max(ys) - min(ys) + 1) / 2
    # How far each rim cell's middle lies off the expected circle, in cells,
    # and how many of twelve 30-degree sectors around the centre have one.
    worst = 0.0
    sectors = set()
    for x, y in rim:
        dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
        d = math.hypot(dx, dy)
        worst = max(worst, abs(d - 1) * min(rx, ry))
        sectors.add(int((math.degrees(math.atan2(dy, dx)) + 360) % 360 // 30))
    print(f"rim_cx={mcx:.1f}\nrim_cy={mcy:.1f}\nrim_rx={mrx:.1f}\nrim_ry={mry:.1f}")
    print(f"rim_off={worst:.2f}\nrim_sectors={len(sectors)}")
    # Whether the measured circle is the expected one: centre within a cell,
    # radii within a cell and a half, no rim cell over 1.5 cells off, all
    # around (0/1 for the shell).
    ok = (abs(mcx - cx) <= 1.0 and abs(mcy - cy) <= 1.0 and abs(mrx - rx) <= 1.5
          and abs(mry - ry) <= 1.5 and worst <= 1.5 and len(sectors) == 12)
    print(f"circle_ok={1 if ok else 0}")
else:
    print("circle_ok=0")
