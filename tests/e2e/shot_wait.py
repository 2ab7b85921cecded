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
      region differs from what it showed before, that is until the program
      has read the key and acted on it, before the next is typed.  The
      program shows each picture whole, so the first picture that differs
      is the key's; the picture settles only once, after the last key (the
      caller's next settled shot)
  shot_wait.py hand WID K X Y N
      moves the pointer from where it is to the screen pixel (X, Y) of a
      640x480 screen shown K times enlarged, in N even steps as a hand moves
      it; after each step over the picture waits until the program has taken
      it (the driver's arrow, as below, at the hand's column, held to
      0..636), and then the X server must have the pointer where the hand
      put it: nothing warped it
  shot_wait.py arrow WID K X
      waits until the mouse driver's arrow in the bottom strip of a 640x480
      screen shown K times enlarged has its tip at column X (screen pixels),
      read from the arrow's tail in rows 477..479, below the quit box and
      the caption, where nothing else is drawn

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
STEP_KEY = 0.01  # between grabs of a small region, waiting for one key


def geometry(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                         check=True, capture_output=True, text=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def grab(wid, box=None):
    """The window, or only the region box (L T R B, inclusive) of it."""
    x, y, w, h = geometry(wid)
    l, t, r, b = box if box else (0, 0, w - 1, h - 1)
    return ImageGrab.grab(bbox=(x + l, y + t, x + r + 1, y + b + 1),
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


def arrow_tip(tail, k):
    """The column of the driver's arrow's tip in a grab of the rows 12..14
    below it: the tail's leftmost lit pixel lies five screen pixels right of
    the tip; None when no arrow shows."""
    px = tail.load()
    w, h = tail.size
    for x in range(w):
        if any(px[x, y] != (0, 0, 0) for y in range(h)):
            return x // k - 5
    return None


def wait_arrow(wid, k, want):
    box = (0, 477 * k, 640 * k - 1, 480 * k - 1)
    end = time.monotonic() + TIMEOUT
    while (tip := arrow_tip(grab(wid, box), k)) != want:
        if time.monotonic() > end:
            give_up(f"the strip's arrow did not come to column {want} (last at {tip})")
        time.sleep(STEP_KEY)


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"],
                         check=True, capture_output=True, text=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"])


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
        before = region(settled(wid), box)
        for i in range(count):
            subprocess.run(command, check=True)
            end = time.monotonic() + TIMEOUT
            while same(now := grab(wid, box), before):
                if time.monotonic() > end:
                    give_up(f"key {i + 1} of {count} showed no effect")
                time.sleep(STEP_KEY)
            before = now
    elif mode == "hand":
        k, fx, fy, n = (int(v) for v in argv[3:7])
        wx, wy, ww, wh = geometry(wid)
        x0, y0 = pointer()
        x1, y1 = wx + fx * k + k // 2, wy + fy * k + k // 2
        for i in range(1, n + 1):
            x, y = x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
            if wx <= x < wx + ww and wy <= y < wy + wh:
                wait_arrow(wid, k, min((x - wx) // k, 636))
            if (at := pointer()) != (x, y):
                print(f"shot_wait.py: step {i} of {n}: the pointer is at {at}, "
                      f"not where the hand put it {(x, y)}", file=sys.stderr)
                sys.exit(1)
    elif mode == "arrow":
        wait_arrow(wid, int(argv[3]), int(argv[4]))
    else:
        sys.exit(f"shot_wait.py: unknown mode {mode}")


main(sys.argv)
