#!/usr/bin/python3
"""Reads a screenshot and prints facts about the globe picture in it as
key=value lines: the bounding box of the magenta rim, and the number of pixels
in data colours (neither black, magenta, nor the white/grey of the frame) inside
the rim's box."""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()

def is_magenta(c):
    r, g, b = c
    return r > 120 and b > 120 and g < 60 and abs(r - b) < 40

xs, ys = [], []
for y in range(h):
    for x in range(w):
        if is_magenta(px[x, y]):
            xs.append(x)
            ys.append(y)

if not xs:
    print("magenta=0")
    sys.exit(0)

x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
data = 0
for y in range(y0 + 2, y1 - 1):
    for x in range(x0 + 2, x1 - 1):
        c = px[x, y]
        if c == (0, 0, 0) or is_magenta(c):
            continue
        if c[0] == c[1] == c[2]:
            continue
        data += 1
print(f"magenta={len(xs)}")
print(f"rim_left={x0}\nrim_right={x1}\nrim_top={y0}\nrim_bottom={y1}")
print(f"rim_width={x1 - x0 + 1}\nrim_height={y1 - y0 + 1}")
print(f"data_pixels={data}")
print(f"screen_width={w}\nscreen_height={h}")
