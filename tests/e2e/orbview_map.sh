#!/usr/bin/env bash
# orbview's map look in a real (virtual) X server: with -sea, -land, -grid 30
# and -declutter over a world whose rings are marked as land, the sea's blue,
# the land's green and the graticule's grey are on the screen inside the rim
# (and none of them outside it); with -times the strip shows the time of the
# step under the pointer, and moving the pointer along the strip in small
# steps brings the next step's time.  Escape ends it with status 0.
# usage: orbview_map.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

# The bundled world with every ring marked as land (the flags' bit 0x20).
/usr/bin/python3 - "$src/samples/world.glo" "$work/land.glo" <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
n = d[4] | d[5] << 8
for i in range(n):
    d[6 + 8 * i + 7] |= 0x20
open(sys.argv[2], "wb").write(bytes(d))
PY
printf 'first step\nsecond step\nthird step\n' >"$work/steps.times"

cd "$src"
launch "$orb" -sea blue -land green -grid 30 -declutter -lbl samples/cities.lbl -times "$work/steps.times" \
  "$work/land" "$work/land" "$work/land"
shot map
/usr/bin/python3 - "$work/map.png" >"$work/colours" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
k = w // 640
mag = [(x, y) for y in range(h) for x in range(w) if px[x, y] == (170, 0, 170)]
x0 = min(p[0] for p in mag); x1 = max(p[0] for p in mag)
y0 = min(p[1] for p in mag); y1 = max(p[1] for p in mag)
inside = {"sea": 0, "land": 0, "grid": 0}
outside = 0
names = {(0, 0, 170): "sea", (0, 170, 0): "land", (85, 85, 85): "grid"}
for y in range(h):
    for x in range(w):
        name = names.get(px[x, y])
        if name is None:
            continue
        if x0 < x < x1 and y0 < y < y1:
            inside[name] += 1
        else:
            outside += 1
print(f"k={k}\nsea={inside['sea']}\nland={inside['land']}\ngrid={inside['grid']}\noutside={outside}")
PY
cat "$work/colours"
. "$work/colours"
[ "$sea" -gt $((60000 * k * k)) ] || fail "too little sea ($sea)"
[ "$land" -gt $((20000 * k * k)) ] || fail "too little land ($land)"
[ "$grid" -gt $((500 * k * k)) ] || fail "no graticule ($grid)"
[ "$outside" -eq 0 ] || fail "$outside pixels of the sea, the land or the graticule outside the rim"

# The pointer along the strip, a few pixels at a time, from the first step's
# zone into the second's: the time text beside the quit box changes.
text="$((300 * k)) $((463 * k)) $((610 * k)) $((470 * k))"
for x in 20 60 100 140 180; do
  xdotool mousemove --window "$wid" $((x * k)) $((465 * k))
done
shot first
for x in 190 200 210 220 230; do
  xdotool mousemove --window "$wid" $((x * k)) $((465 * k))
done
changed_shot second first $text
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape
echo "orbview_map: ok"
