#!/usr/bin/python3
"""Screenshots of one window of the X server named by DISPLAY that wait for
the picture instead of for the clock.

  shot_wait.py settled WID OUT.png [MAGENTA]
      waits until the window's picture stays the same over half a second
      (with MAGENTA "rim": and shows the globe's magenta rim), then saves it
  shot_wait.py changed WID OUT.png REF.png L T R B
      waits until the region L T R B (inclusive, window pixels) differs from
      the same region of REF.png, then until the picture has settled, and
      saves it
  shot_wait.py keys WID COUNT L T R B -- COMMAND...
      COUNT times: runs COMMAND (which types one key), then waits until the
      region differs from the settled picture before and the picture has
      settled again, that is until the program has read the key and acted
      on it, before the next is typed

Every wait gives up after ORB_SHOT_TIMEOUT seconds (60 unless set) with
status 1 and a message naming what did not happen."""
import os
import subprocess
import sys
import time

from PIL import Image, ImageChops, ImageGrab

TIMEOUT = float(os.environ.get("ORB_SHOT_TIMEOUT", "60"))
STEP = 0.05     # between grabs
SETTLE = 0.5    # the picture is the same for this long


def geometry(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                         check=True, capture_output=True, text=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def grab(wid):
    x, y, w, h = geometry(wid)
    return ImageGrab.grab(bbox=(x, y, x + w, y + h),
                          xdisplay=os.environ["DISPLAY"]).convert("RGB")


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def has_rim(img):
    for r, g, b in img.getdata():
        if r > 120 and b > 120 and g < 60:
            return True
    return False


def give_up(what):
    print(f"shot_wait.py: {what} within {TIMEOUT:.0f} s", file=sys.stderr)
    sys.exit(1)


def settled(wid, want_rim=False, end=None):
    end = end or time.monotonic() + TIMEOUT
    last = grab(wid)
    since = time.monotonic()
    while True:
        time.sleep(STEP)
        now = grab(wid)
        if not same(now, last):
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= SETTLE and (not want_rim or has_rim(now)):
            return now
        if time.monotonic() > end:
            give_up("the picture did not settle" + (" with the globe's rim" if want_rim else ""))


def region(img, box):
    l, t, r, b = box
    return img.crop((l, t, r + 1, b + 1))


def changed(wid, ref, box, what):
    end = time.monotonic() + TIMEOUT
    want = region(ref, box)
    while not ((now := grab(wid)).size != ref.size or not same(region(now, box), want)):
        if time.monotonic() > end:
            give_up(what)
        time.sleep(STEP)
    return end


def main(argv):
    mode, wid = argv[1], argv[2]
    if mode == "settled":
        settled(wid, len(argv) > 4 and argv[4] == "rim").save(argv[3])
    elif mode == "changed":
        ref = Image.open(argv[4]).convert("RGB")
        box = tuple(int(v) for v in argv[5:9])
        end = changed(wid, ref, box, "the picture did not change")
        settled(wid, end=end).save(argv[3])
    elif mode == "keys":
        count = int(argv[3])
        box = tuple(int(v) for v in argv[4:8])
        command = argv[9:] if argv[8] == "--" else argv[8:]
        before = settled(wid)
        for i in range(count):
            subprocess.run(command, check=True)
            end = changed(wid, before, box, f"key {i + 1} of {count} showed no effect")
            before = settled(wid, end=end)
    else:
        sys.exit(f"shot_wait.py: unknown mode {mode}")


main(sys.argv)
