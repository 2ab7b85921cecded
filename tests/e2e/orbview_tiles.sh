#!/usr/bin/env bash
# orbview on the bundled world's tile set in a real (virtual) X server: at
# alt 105 over Scotland's west coast (-lat 57 -long -6) the sea lochs are
# there, more than ten times the coast pixels of samples/world.glo in the
# same view; zooming out by PgUp redraws from the coarser tiles, and the
# coast is still on the globe at every step.
# usage: orbview_tiles.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

# coast_pixels SHOT: the light green pixels above the bottom strip.
coast_pixels() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
k = max(1, w // 640)
px = img.load()
print(sum(1 for y in range(20 * k, 459 * k) for x in range(w) if px[x, y] == (85, 255, 85)))
PY
}

# launch_close COMMAND...: as launch, for a view so close that the globe
# fills the window and no rim shows.
launch_close() {
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1) \
    || fail "no orbview window appeared"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

cd "$src"
launch_close "$orb" -lat 57 -long -6 -alt 105 samples/world.glo
shot old
old=$(coast_pixels "$work/old.png")
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape

launch_close "$orb" -lat 57 -long -6 -alt 105 samples/world.tiles
shot lochs
lochs=$(coast_pixels "$work/lochs.png")
k=$(( $(/usr/bin/python3 -c "from PIL import Image; print(Image.open('$work/lochs.png').size[0])") / 640 ))
[ "$k" -ge 1 ] || k=1
echo "coast pixels at alt 105 over Scotland: world.glo $old, world.tiles $lochs"
[ "$lochs" -gt $((2000 * k)) ] || fail "too little coast on the tile set's picture ($lochs)"
[ "$lochs" -gt $((10 * old)) ] || fail "the tile set shows no more than world.glo ($lochs against $old)"

# Out by PgUp: every redraw brings the coast of the coarser tiles.
globe="$((1 * k)) $((20 * k)) $((638 * k)) $((458 * k))"
prev=lochs
for step in 1 2 3 4 5 6; do
  xdotool key --window "$wid" Prior
  changed_shot "out$step" "$prev" $globe
  n=$(coast_pixels "$work/out$step.png")
  [ "$n" -gt $((300 * k)) ] || fail "PgUp $step: no coast ($n)"
  prev=out$step
done
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape
[ ! -s "$work/err" ] || fail "orbview wrote on its error stream"
echo "orbview_tiles: ok"
