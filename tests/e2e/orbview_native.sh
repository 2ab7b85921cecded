#!/usr/bin/env bash
# orbview -m native in a real (virtual) X server with xdotool: the screen is
# the window's own pixels, whatever size the window takes.  A window of
# 1000x700 shows a frame of 1000x700 (the frame's lines from edge to edge,
# no letterbox), the rim a circle centred in the drawing viewport; resized to
# 1500x900 it shows a frame of 1500x900 laid out again, its drawing viewport
# pixel for pixel the -png picture of that size (the coast redrawn for it);
# F11 lays it out for the whole screen (1600x1200) and F11 again back for the
# window; a click in the quit box at its new place ends orbview.  Every step
# polls for its effect with a generous overall limit.
# usage: orbview_native.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"
cd "$src"

# The layout the screen takes at W x H (native.py below, the rules of the
# screen): the frame's top row, the rim's box, the quit box's middle.
layout() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
maxx, maxy = w - 1, h - 1
k = 1 + h // 600
strip = max(maxy // 24, 8 * k)
vx, vy = maxx - 3, (maxy - 1 - strip) - strip - 1
f = min(vx / 636, vy / 439)
r = int(217.97 * f)
cx, cy = 1 + vx // 2, strip + vy // 2
qw = (maxx - 1) // 35
ql, qt = maxx - 2 - qw, maxy - strip + 1
row = qt + min(4 * k, (strip - 4) // 2)
print(f"frame_top={strip - 1} frame_bottom={maxy - strip} rim_l={cx - r} rim_t={cy - r} rim_w={2 * r + 1}")
print(f"quit_x={ql + qw // 2} quit_y={row} vp_bottom={maxy - 1 - strip}")
PY
}

"$orb" -m native -size 1500x900 -msg samples/track.msg -png "$work/want.png" samples/world \
  || fail "-png -m native -size 1500x900 failed"
launch "$orb" -m native -size 1000x700 -msg samples/track.msg samples/world
xdotool windowmove "$wid" 0 0
eval "$(layout 1000 700)"
until_true "the 1000x700 window does not show a screen of its own size" \
  '[ "$width" -eq 1000 ] && [ "$height" -eq 700 ] && [ "$lit_left" -eq 0 ] && [ "$lit_right" -eq 999 ] && [ "$lit_top" -eq "$frame_top" ] && [ "$rim_left" -eq "$rim_l" ] && [ "$rim_top" -eq "$rim_t" ] && [ "$rim_width" -eq "$rim_w" ] && [ "$rim_height" -eq "$rim_w" ]'

# ---- resized: a frame of 1500x900, laid out for it, its picture the -png one
xdotool windowsize "$wid" 1500 900
eval "$(layout 1500 900)"
until_true "the window resized to 1500x900 does not show a screen of its size" \
  '[ "$width" -eq 1500 ] && [ "$height" -eq 900 ] && [ "$lit_left" -eq 0 ] && [ "$lit_right" -eq 1499 ] && [ "$lit_top" -eq "$frame_top" ] && [ "$rim_left" -eq "$rim_l" ] && [ "$rim_width" -eq "$rim_w" ] && [ "$rim_height" -eq "$rim_w" ] && [ "$data" -gt 1000 ]'
shot resized
/usr/bin/python3 "$here/picture_compare.py" region "$work/resized.png" "$work/want.png" 1 $((frame_top + 1)) 1498 "$vp_bottom" \
  || fail "the resized window's drawing viewport is not the 1500x900 picture"

# ---- full screen: the virtual screen is 1600x1200 and has no window
# manager, so nobody makes the X window larger; what shows that the program
# went to full screen is the screen laid out for 1600x1200, seen in the
# window's corner.  F11 again: back to the window's layout.
xdotool key --window "$wid" F11
eval "$(layout 1600 1200)"
until_true "F11 did not lay the screen out for the full screen" \
  '[ "$lit_top" -eq "$frame_top" ] && [ "$rim_left" -eq "$rim_l" ] && [ "$rim_top" -eq "$rim_t" ]'
xdotool key --window "$wid" F11
eval "$(layout 1500 900)"
until_true "F11 again did not come back to the window's layout" \
  '[ "$lit_top" -eq "$frame_top" ] && [ "$lit_right" -eq 1499 ] && [ "$rim_left" -eq "$rim_l" ] && [ "$rim_width" -eq "$rim_w" ]'

# ---- a click in the quit box at its place for 1500x900
xdotool mousemove --window "$wid" "$quit_x" "$quit_y"
xdotool click 1
wait_exit "a click in the moved quit box"
echo "orbview_native: ok"
