#!/usr/bin/python3
"""Reads a screenshot of orbview's window and prints key=value lines: the
window's size, the bounding box of the magenta rim, the centroid of the
coastline pixels inside it (x10, integers), and the box of what is not black
(the picture inside its letterbox)."""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
mag_x, mag_y = [], []
lit_x0, lit_y0, lit_x1, lit_y1 = w, h, -1, -1
for y in range(h):
    for x in range(w):
        r, g, b = px[x, y]
        if r or g or b:
            lit_x0 = min(lit_x0, x); lit_x1 = max(lit_x1, x)
            lit_y0 = min(lit_y0, y); lit_y1 = max(lit_y1, y)
        if r > 120 and b > 120 and g < 60:
            mag_x.append(x); mag_y.append(y)
print("width=%d height=%d" % (w, h))
print("lit_left=%d lit_top=%d lit_right=%d lit_bottom=%d" % (lit_x0, lit_y0, lit_x1, lit_y1))
if not mag_x:
    print("rim_width=0 rim_height=0 data=0 data_x10=0 data_y10=0")
    sys.exit(0)
x0, x1, y0, y1 = min(mag_x), max(mag_x), min(mag_y), max(mag_y)
sx = sy = n = 0
for y in range(y0 + 2, y1 - 1):
    for x in range(x0 + 2, x1 - 1):
        r, g, b = px[x, y]
        if (r or g or b) and not (r > 120 and b > 120 and g < 60) and not (r == g == b):
            sx += x; sy += y; n += 1
print("rim_left=%d rim_top=%d rim_width=%d rim_height=%d" % (x0, y0, x1 - x0 + 1, y1 - y0 + 1))
print("data=%d data_x10=%d data_y10=%d" % (n, 10 * sx // max(n, 1), 10 * sy // max(n, 1)))
