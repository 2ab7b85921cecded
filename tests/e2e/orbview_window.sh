#!/usr/bin/env bash
# orbview's window as a desktop program, in a real (virtual) X server with
# xdotool: the pointer moved as a hand moves it stays where the hand puts it
# and shows over the globe (in the bottom strip the strip's arrow stands for
# it); a drag started off the centre turns the globe (the rim stays, the
# coast moves the way the pointer went), a double click centres the view on
# the point, a wheel notch away from the user shrinks the globe; after a
# resize the picture is letterboxed at a whole factor and a click in the quit
# box at its new place ends the program; the 640x350 screen shows its caption
# whole; F11 goes to full screen and back.  Every step polls for its effect
# with a generous overall limit.
# usage: orbview_window.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"
cd "$src"

launch "$orb" samples/world
facts start
start_rim=$rim_width
start_rim_left=$rim_left
k=$((width / 640))

# hand X Y N: the pointer to framebuffer pixel (X, Y) in N small steps, as a
# hand moves it, each taken by the program and left where the hand put it.
hand() {
  shot_wait hand "$wid" "$k" "$@" || fail "the hand's way to ($1, $2)"
}
# shown 1|0 WHERE: the window system's pointer is seen (1) or hidden (0) there.
shown() {
  [ "$(/usr/bin/python3 "$here/cursor_shown.py")" = "shown=$1" ] \
    || fail "the window system's pointer is $([ "$1" = 1 ] && echo hidden || echo seen) $2"
}

# ---- a drag off the centre: the hand comes from outside the window onto
# the disc in small steps, rests, presses, and moves up and to the right;
# the coast under it follows, the rim stays
eval "$(xdotool getwindowgeometry --shell "$wid" | sed 's/^/win_/')"
xdotool mousemove $((win_X + win_WIDTH + 40)) $((win_Y + win_HEIGHT - 100))
hand 250 300 24
shown 1 "over the globe"
shot rest
xdotool mousedown 1
hand 310 270 12
xdotool mouseup 1
# The coast around the grabbed point moves with the pointer: 60 right, 30 up.
moved() {
  eval "$(/usr/bin/python3 "$here/shot_shift.py" "$work/rest.png" "$work/now.png" "$k" 250 300)"
  [ "$shift_x" -ge 50 ] && [ "$shift_x" -le 70 ] && [ "$shift_y" -ge -40 ] && [ "$shift_y" -le -20 ]
}
until_true "the drag did not move the coast with the pointer" moved
[ "$rim_width" -eq "$start_rim" ] && [ "$rim_left" -eq "$start_rim_left" ] \
  || fail "the rim moved or changed in the drag ($rim_left+$rim_width, was $start_rim_left+$start_rim)"
kill -0 "$pid" || fail "orbview ended in the drag"

# ---- a double click off the centre: the view centres there (the coast
# under the pointer moves to the viewport's centre, 319, 238)
hand 380 200 8
shot before_double
xdotool click --repeat 2 1
centred() {
  eval "$(/usr/bin/python3 "$here/shot_shift.py" "$work/before_double.png" "$work/now.png" "$k" 380 200)"
  [ "$shift_x" -ge -71 ] && [ "$shift_x" -le -51 ] && [ "$shift_y" -ge 28 ] && [ "$shift_y" -le 48 ]
}
until_true "the double click did not centre the view on the point" centred
# In the bottom strip the driver's arrow stands for the pointer: one arrow.
hand 380 470 6
shown 0 "in the bottom strip, beside the strip's arrow"

# ---- a wheel notch away from the user: Page Up, a smaller globe
xdotool click 4
until_true "the wheel notch did not shrink the globe" '[ "$rim_width" -lt "$start_rim" ]'

# ---- a resize: letterboxed at 1x (1000x700 holds 640x480 once), then the
# quit box at its new place
xdotool windowsize "$wid" 1000 700
until_true "the picture is not letterboxed after the resize" \
  '[ "$width" -eq 1000 ] && [ "$lit_left" -eq 180 ] && [ "$lit_top" -eq $((110 + 18)) ] && [ "$lit_right" -eq 819 ] && [ "$lit_bottom" -eq 589 ]'
# (The frame's top line is at row 18.)  The quit box of the 640x480 screen is
# (619, 461)-(637, 476).
xdotool mousemove --window "$wid" $((180 + 628)) $((110 + 468))
xdotool click 1
wait_exit "a click in the moved quit box"

# ---- the 640x350 screen's caption, whole in its bottom strip (rows
# 339..346): the window shows there, cell for cell, the caption of the
# 640x480 screen (rows 463..470), which has always been whole.
printf 'Orbit 17: SE pass {g,j,p,q,y} 51.6' >"$work/short.msg"  # left of the arrow
"$orb" -msg "$work/short.msg" -png "$work/vga.png" samples/world || fail "-png of the 640x480 screen failed"
launch "$orb" -m ega -msg "$work/short.msg" samples/world
/usr/bin/python3 "$here/picture_compare.py" text "$work/launched.png" 350 339 "$work/vga.png" 463 34 \
  || fail "the window of the 640x350 screen does not show its caption whole"
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape

# ---- full screen on and off.  The virtual screen is 1600x1200 and has no
# window manager, so nobody makes the X window itself larger; what shows that
# the program went to full screen is the picture laid out for the whole
# screen: 1280x960 centred at (160, 120), seen in the window's corner.
launch "$orb" samples/world
xdotool key --window "$wid" F11
until_true "F11 did not lay the picture out for the full screen" '[ "$lit_left" -eq 160 ]'
xdotool key --window "$wid" F11
until_true "F11 again did not come back to the window" '[ "$lit_left" -eq 0 ] && [ "$lit_top" -eq 36 ]'
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape
echo "orbview_window: ok"
