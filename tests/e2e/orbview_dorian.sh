#!/usr/bin/env bash
# orbview on the Hurricane Dorian sample (made by ogr2glo) in a real
# (virtual) X server, over the world's tile set as its base: the track's
# colours are on the globe, and with the pointer at the far right of the
# strip (the last of 64 steps) the track is much longer than at the far left
# (the first step, a single fix and the cross that marks the track's head),
# while the coast (the base) stays the same.
# usage: orbview_dorian.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

# track_pixels SHOT: the light green coast's pixels, then the track's (the
# six category colours) above the bottom strip.
track_pixels() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
k = max(1, w // 640)
track = {(85, 85, 255), (85, 255, 255), (255, 255, 85), (170, 85, 0), (255, 85, 85),
         (170, 0, 0), (255, 85, 255)}
coast = (85, 255, 85)
px = img.load()
n_coast = n_track = 0
for y in range(20 * k, 459 * k):
    for x in range(w):
        c = px[x, y]
        n_coast += c == coast
        n_track += c in track
print(n_coast, n_track)
PY
}

cd "$src"
launch "$orb" -lat 28 -long -68 -alt 300 -base samples/world.tiles -gf samples/dorian.lst -msg samples/dorian.msg \
  -lbl samples/dorian.lbl
shot start
k=$(( $(/usr/bin/python3 -c "from PIL import Image; print(Image.open('$work/start.png').size[0])") / 640 ))
[ "$k" -ge 1 ] || k=1
globe="$((1 * k)) $((20 * k)) $((638 * k)) $((458 * k))"

# The pointer starts in the middle of the strip: the far left is step 0.
xdotool mousemove --window "$wid" $((2 * k)) $((465 * k))
changed_shot first start $globe
read -r coast_first track_first < <(track_pixels "$work/first.png")
xdotool mousemove --window "$wid" $((636 * k)) $((465 * k))
changed_shot last first $globe
read -r coast_last track_last < <(track_pixels "$work/last.png")
echo "first step: coast $coast_first track $track_first; last step: coast $coast_last track $track_last"
[ "$coast_first" -gt $((500 * k)) ] || fail "no coast on the globe ($coast_first)"
# the base is the same under every step; the longer track covers some of it
[ "$coast_last" -le "$coast_first" ] && [ $((coast_first - coast_last)) -lt $((coast_first / 50)) ] ||
  fail "the coast changed between the steps"
# a fix and its cross, two strokes of some eight pixels each way (k x k a pixel)
[ "$track_first" -ge $((10 * k * k)) ] || fail "the first fix and its cross are not on the globe ($track_first)"
[ "$track_first" -lt $((40 * k * k)) ] || fail "the first step shows more than a fix and its cross ($track_first)"
[ "$track_last" -gt $((300 * k)) ] || fail "the whole track is not on the globe ($track_last)"
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape
echo "orbview_dorian: ok"
