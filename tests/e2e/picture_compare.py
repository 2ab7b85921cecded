#!/usr/bin/python3
"""Compares pictures by what they show, with Pillow.
usage: picture_compare.py shot SCREENSHOT PICTURE
         the screenshot of a window reduced by its whole factor (every k-th
         pixel of every k-th row) shows exactly the picture's colours
       picture_compare.py text SCREENSHOT ROWS TOP PICTURE PICTURE_TOP CELLS
         the window of a 640xROWS screen (shown 4:3, each screen pixel read
         at the middle of the window pixels it fills) shows in the 8 rows
         from TOP, in CELLS text cells from column 8, what the picture shows
         in its 8 rows from PICTURE_TOP
       picture_compare.py same A B
         two palette pictures with the same palette and the same indices
       picture_compare.py region SCREENSHOT PICTURE L T R B
         the screenshot shows the picture's colours pixel for pixel in the
         rectangle L T R B (inclusive), both of the same size
Exits 0 when they agree; otherwise 1, with the first differences."""
import sys
from PIL import Image


def shot(shot_path, picture_path):
    s = Image.open(shot_path).convert("RGB")
    p = Image.open(picture_path).convert("RGB")
    sw, sh = s.size
    pw, ph = p.size
    if sw % pw or sh % ph or sw // pw != sh // ph:
        print(f"screenshot {sw}x{sh} is no whole enlargement of the picture {pw}x{ph}")
        return 1
    k = sw // pw
    sp, pp = s.load(), p.load()
    bad = [(x, y, sp[x * k, y * k], pp[x, y]) for y in range(ph) for x in range(pw) if sp[x * k, y * k] != pp[x, y]]
    if bad:
        print(f"{len(bad)} pixels differ (factor {k}); first: {bad[:5]}")
        return 1
    print(f"equal, factor {k}")
    return 0


def text(shot_path, screen_rows, top, picture_path, picture_top, cells):
    s = Image.open(shot_path).convert("RGB")
    p = Image.open(picture_path).convert("RGB")
    sw, sh = s.size
    k = sw // 640
    sp, pp = s.load(), p.load()
    # Screen row y fills the window rows ceil(y sh / rows) .. ceil((y + 1) sh / rows) - 1.
    def middle(y):
        return (-(-y * sh // screen_rows) + -(-(y + 1) * sh // screen_rows) - 1) // 2
    bad = [(x, r) for r in range(8) for x in range(8, 8 + 8 * cells)
           if sp[x * k + k // 2, middle(top + r)] != pp[x, picture_top + r]]
    if bad:
        print(f"{len(bad)} pixels of the text cells differ; first (x, row): {bad[:5]}")
        return 1
    print(f"{cells} text cells equal")
    return 0


def same(a_path, b_path):
    a, b = Image.open(a_path), Image.open(b_path)
    if a.mode != "P" or b.mode != "P":
        print(f"not palette pictures: {a.mode} {b.mode}")
        return 1
    if a.size != b.size:
        print(f"sizes differ: {a.size} {b.size}")
        return 1
    if a.getpalette() != b.getpalette():
        print("palettes differ")
        return 1
    da, db = list(a.getdata()), list(b.getdata())
    bad = [i for i in range(len(da)) if da[i] != db[i]]
    if bad:
        w = a.size[0]
        print(f"{len(bad)} pixels differ; first: {[(i % w, i // w) for i in bad[:5]]}")
        return 1
    print("equal")
    return 0


def region(shot_path, picture_path, l, t, r, b):
    s = Image.open(shot_path).convert("RGB")
    p = Image.open(picture_path).convert("RGB")
    if s.size != p.size:
        print(f"screenshot {s.size[0]}x{s.size[1]} is not the picture's {p.size[0]}x{p.size[1]}")
        return 1
    sp, pp = s.load(), p.load()
    bad = [(x, y, sp[x, y], pp[x, y]) for y in range(t, b + 1) for x in range(l, r + 1) if sp[x, y] != pp[x, y]]
    if bad:
        print(f"{len(bad)} pixels of ({l}, {t})-({r}, {b}) differ; first: {bad[:5]}")
        return 1
    print(f"({l}, {t})-({r}, {b}) equal")
    return 0


if __name__ == "__main__":
    mode, x, y = sys.argv[1:4]
    if mode == "text":
        a = sys.argv
        sys.exit(text(a[2], int(a[3]), int(a[4]), a[5], int(a[6]), int(a[7])))
    if mode == "region":
        a = sys.argv
        sys.exit(region(a[2], a[3], *(int(v) for v in a[4:8])))
    sys.exit(shot(x, y) if mode == "shot" else same(x, y))
