#!/usr/bin/python3
"""Compares two screenshots of the same size and prints, as key=value lines,
how many pixels differ and the bounding box of the differences, inside an
optional region given as left top right bottom (inclusive, screenshot pixels).
Also counts the pixels of the second shot in the status line's grey (the
colour 7 of the picture) in that region."""
import sys
from PIL import Image, ImageChops

a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
if len(sys.argv) >= 7:
    box = tuple(int(v) for v in sys.argv[3:7])
    box = (box[0], box[1], box[2] + 1, box[3] + 1)
    a, b = a.crop(box), b.crop(box)
    ox, oy = box[0], box[1]
else:
    ox = oy = 0
d = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
hist = d.histogram()
print(f"changed={hist[255]}")
bb = d.getbbox()
if bb:
    print(f"diff_left={bb[0] + ox}\ndiff_top={bb[1] + oy}\ndiff_right={bb[2] - 1 + ox}\ndiff_bottom={bb[3] - 1 + oy}")
else:
    print("diff_left=-1\ndiff_top=-1\ndiff_right=-1\ndiff_bottom=-1")
grey = sum(1 for c in b.getdata() if c == (170, 170, 170))
print(f"grey={grey}")
