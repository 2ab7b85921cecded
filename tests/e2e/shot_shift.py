#!/usr/bin/python3
"""How far the coastline moved between two screenshots of orbview's window:
the shift (dx, dy) in screen pixels, |dx|, |dy| <= 100, that lays most of the
coast pixels of a box around the globe's centre in the first shot onto coast
pixels of the second.  usage: shot_shift.py FIRST SECOND FACTOR CX CY
(FACTOR window pixels a screen pixel; CX, CY the centre in screen pixels)"""
import sys
from PIL import Image

k = int(sys.argv[3])
cx, cy = int(sys.argv[4]), int(sys.argv[5])

def coast(path):
    img = Image.open(path).convert("RGB")
    px = img.load()
    pts = set()
    for y in range(cy - 160, cy + 160):
        for x in range(cx - 160, cx + 160):
            r, g, b = px[x * k + k // 2, y * k + k // 2]
            if (r or g or b) and not (r > 120 and b > 120 and g < 60) and not (r == g == b):
                pts.add((x, y))
    return pts

a, b = coast(sys.argv[1]), coast(sys.argv[2])
inner = [(x, y) for (x, y) in a if abs(x - cx) < 60 and abs(y - cy) < 60]
best = (0, 0, -1)
for dy in range(-100, 101, 2):
    for dx in range(-100, 101, 2):
        n = sum((x + dx, y + dy) in b for (x, y) in inner)
        if n > best[2]:
            best = (dx, dy, n)
print("shift_x=%d shift_y=%d matched=%d of=%d" % best + (len(inner),) if False else
      "shift_x=%d shift_y=%d matched=%d of=%d" % (best[0], best[1], best[2], len(inner)))
