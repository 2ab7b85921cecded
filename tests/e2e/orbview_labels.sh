#!/usr/bin/env bash
# orbview with the sample city labels in a real (virtual) X server: the names
# appear on the globe in the labels' colours (yellow for the chosen cities,
# light grey for the rest), inside the rim, which stays whole; zooming in
# (Page Down) brings more names.  Without -lbl the same view has none.
# usage: orbview_labels.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

# label_pixels SHOT: the rim's width, then the yellow and the light grey
# pixels inside its box.
label_pixels() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
mag = [(x, y) for y in range(h) for x in range(w)
       if px[x, y][0] > 120 and px[x, y][2] > 120 and px[x, y][1] < 60]
if not mag:
    print(0, 0, 0)
    sys.exit()
x0 = min(p[0] for p in mag); x1 = max(p[0] for p in mag)
y0 = min(p[1] for p in mag); y1 = max(p[1] for p in mag)
yellow = grey = 0
for y in range(y0, y1 + 1):
    for x in range(x0, x1 + 1):
        c = px[x, y]
        yellow += c == (255, 255, 85)
        grey += c == (170, 170, 170)
print(x1 - x0 + 1, yellow, grey)
PY
}

# run NAME ARGS...: a screenshot NAME of orbview started with ARGS, then
# optionally keys (KEYS), then Escape.
run() {
  local name=$1
  shift
  launch "$orb" "$@"
  shot "$name"
  # Each key waits for the picture to change (keys that arrive during one
  # pass count once).
  for k in ${KEYS:-}; do
    type_each 1 0 0 9999 9999 xdotool key --window "$wid" "$k"
  done
  [ -z "${KEYS:-}" ] || shot "$name.keys"
  xdotool key --window "$wid" Escape 2>/dev/null || true
  wait_exit Escape
}

cd "$src"
run plain -lat 48 -long 10 samples/world
read -r rim yellow grey < <(label_pixels "$work/plain.png")
[ "$yellow" -eq 0 ] || fail "yellow on the globe without labels ($yellow)"
plain_grey=$grey

KEYS="Next Next" run labels -lat 48 -long 10 -lbl samples/cities.lbl samples/world
read -r rim yellow grey < <(label_pixels "$work/labels.png")
echo "labels: rim $rim yellow $yellow grey $grey"
[ "$rim" -gt 800 ] || fail "the rim is not whole with labels ($rim)"
[ "$yellow" -gt 200 ] || fail "too few label pixels at the start ($yellow)"
start_labels=$((yellow + grey - plain_grey))
read -r rim yellow grey < <(label_pixels "$work/labels.keys.png")
echo "closer: rim $rim yellow $yellow grey $grey"
[ "$grey" -gt 200 ] || fail "zooming in brought no further names ($grey grey pixels)"
echo "orbview_labels: ok"
