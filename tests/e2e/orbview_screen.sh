#!/usr/bin/env bash
# Runs the real orbview in the X server named by DISPLAY (a virtual one under
# xvfb-run), takes a screenshot of its window and checks the globe in it: a
# round magenta rim of the expected size and coastline pixels inside it.  Then
# Escape must end the program with status 0.
# usage: orbview_screen.sh ORBVIEW SOURCE_DIR
set -euo pipefail
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

cd "$src"
"$orb" samples/world >"$work/out" 2>"$work/err" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1) \
  || fail "no orbview window appeared"
sleep 1
import -window "$wid" "$work/shot.png" || fail "screenshot failed"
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
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "orbview still running after Escape"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "orbview_screen: ok"
