#!/usr/bin/python3
"""Checks what vgasnap captured of vgademo, with a reader nobody here wrote.

usage: vgasnap_bmp_check.py bitmap FILE...   each FILE a 360x480 palette bitmap
                                             whose pixel (x, y) is (x + y) & 255
                                             and whose entry i is four times the
                                             demo's DAC values of i
       vgasnap_bmp_check.py window SHOT      a screenshot of the monitor window
                                             showing the demo's picture
"""
import sys
from PIL import Image


def dac(i):
    return (i >> 2, 63 - (i >> 2), (7 * i) & 63)


def check_bitmap(path):
    im = Image.open(path)
    if im.format != "BMP" or im.mode != "P" or im.size != (360, 480):
        return "%s: %s %s %s, want BMP P (360, 480)" % (path, im.format, im.mode, im.size)
    px = im.load()
    for y in range(480):
        for x in range(360):
            if px[x, y] != (x + y) & 255:
                return "%s: pixel (%d, %d) is %d, want %d" % (path, x, y, px[x, y], (x + y) & 255)
    pal = im.getpalette()
    for i in range(256):
        want = [4 * v for v in dac(i)]
        if pal[3 * i:3 * i + 3] != want:
            return "%s: palette entry %d is %s, want %s" % (path, i, pal[3 * i:3 * i + 3], want)
    return None


def check_window(path):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    # The monitor shows the 360x480 mode on a 4:3 tube: 640x480 times a whole factor.
    k = h // 480
    if k < 1 or w != 640 * k or h != 480 * k:
        return "%s: window is %dx%d, not a whole multiple of 640x480" % (path, w, h)
    px = im.load()
    # A few spots spread over the screen, away from pixel edges.
    for (x, y) in [(0, 0), (359, 0), (0, 479), (359, 479), (17, 203), (200, 55), (123, 321)]:
        want = tuple((v << 2) | (v >> 4) for v in dac((x + y) & 255))
        got = px[int((x + 0.5) * w / 360), y * k + k // 2]
        if any(abs(a - b) > 2 for a, b in zip(got, want)):
            return "%s: screen pixel (%d, %d) shows %s, want %s" % (path, x, y, got, want)
    return None


def main():
    kind, files = sys.argv[1], sys.argv[2:]
    check = check_bitmap if kind == "bitmap" else check_window
    for f in files:
        err = check(f)
        if err:
            print("FAIL: " + err)
            return 1
        print("ok: " + f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
