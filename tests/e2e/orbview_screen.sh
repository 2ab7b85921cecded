#!/usr/bin/env bash
# Runs the real orbview in the X server named by DISPLAY (a virtual one under
# xvfb-run), takes a screenshot of its window and checks the globe in it: a
# round magenta rim of the expected size and coastline pixels inside it.  Then
# Escape must end the program with status 0.
# usage: orbview_screen.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

cd "$src"
launch "$orb" samples/world
shot shot
/usr/bin/python3 "$here/shot_stats.py" "$work/shot.png" >"$work/stats"
cat "$work/stats"
. "$work/stats"

[ "${magenta:-0}" -gt 100 ] || fail "no magenta rim"
# The window shows the 640x480 screen scaled by a whole factor.
k=$((screen_width / 640))
[ "$k" -ge 1 ] || fail "window narrower than the screen"
# horizon radius 217 pixels: the rim is 435 pixels across, and round.
expect=$((435 * k))
for v in "$rim_width" "$rim_height"; do
  [ "$v" -ge $((expect - 3 * k)) ] && [ "$v" -le $((expect + 3 * k)) ] \
    || fail "rim is $rim_width x $rim_height, expected about $expect"
done
# The rim sits on the middle of the drawing viewport: x 1+318, y 19+219.
cx=$(((rim_left + rim_right) / 2 / k))
cy=$(((rim_top + rim_bottom) / 2 / k))
[ "$cx" -ge 316 ] && [ "$cx" -le 322 ] || fail "rim centre x $cx"
[ "$cy" -ge 235 ] && [ "$cy" -le 241 ] || fail "rim centre y $cy"
[ "$data_pixels" -gt $((300 * k * k)) ] || fail "too few coastline pixels: $data_pixels"

# The window may close between the key's press and its release.
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_exit Escape
echo "orbview_screen: ok"
