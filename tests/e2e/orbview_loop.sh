#!/usr/bin/env bash
# The real orbview in a real (virtual) X server, driven by xdotool: Page Up
# makes the globe smaller, Alt+T shows the status line, the mouse and the
# arrow keys move the pointer and change the time step, and a click in the
# quit box ends the program with status 0.  A second run without a pointing
# device (PC_MOUSE=none) walks the keyboard arrow and quits with Escape.
# usage: orbview_loop.sh ORBVIEW SOURCE_DIR
orb=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"

stats() { /usr/bin/python3 "$here/shot_stats.py" "$work/$1.png"; }
diff_in() { /usr/bin/python3 "$here/shot_diff.py" "$work/$1.png" "$work/$2.png" "${@:3}"; }
key() { xdotool key --window "$wid" "$@"; }

cd "$src"

# ---- with the mouse
launch "$orb" -gf samples/track.lst -msg samples/track.msg
cp "$work/launched.png" "$work/start.png"  # settled at the launch
. <(stats start)
k=$((screen_width / 640))
start_width=$rim_width
[ "$start_width" -ge $((430 * k)) ] || fail "start rim $start_width wide"

key Page_Up
changed_shot farther start 0 0 $((640 * k - 1)) $((480 * k - 1))
. <(stats farther)
[ "$rim_width" -lt $((start_width - 40 * k)) ] || fail "Page Up left the rim $rim_width wide (was $start_width)"

key alt+t
changed_shot status farther $((5 * k)) $((23 * k)) $((400 * k)) $((31 * k))
. <(diff_in farther status $((5 * k)) $((23 * k)) $((400 * k)) $((31 * k)))
[ "$grey" -gt $((100 * k)) ] || fail "no status line after Alt+T (grey $grey)"

# The mouse along the bottom strip: the far left is the first time step,
# whose ground track is the shortest (steps 5 to 11 differ only on the far
# side).  The globe is compared below the status line.
xdotool mousemove --window "$wid" $((10 * k)) $((465 * k))
changed_shot mouse_left status $((1 * k)) $((40 * k)) $((638 * k)) $((459 * k))
. <(diff_in status mouse_left $((1 * k)) $((40 * k)) $((638 * k)) $((459 * k)))
[ "$changed" -gt $((50 * k)) ] || fail "moving the mouse to the left did not change the time step"
strip="0 $((461 * k)) $((639 * k)) $((479 * k))"
xdotool mousemove --window "$wid" $((600 * k)) $((465 * k))
changed_shot mouse_right mouse_left $strip

# The Left arrow moves the pointer (the driver's cursor) 5 pixels a press.
# Keys that arrive during one pass count once, so each waits for the last.
type_each 8 $strip xdotool key --window "$wid" Left
shot arrows
. <(diff_in mouse_right arrows 0 $((461 * k)) $((639 * k)) $((479 * k)))
[ "$changed" -gt 0 ] || fail "the Left arrow did not move the pointer"
[ "$diff_left" -ge $((556 * k)) ] && [ "$diff_left" -le $((564 * k)) ] \
  || fail "the pointer moved to $((diff_left / k)), expected about 560"
# The window system's pointer stays where the hand left it.
eval "$(xdotool getwindowgeometry --shell "$wid" | sed 's/^/win_/')"
eval "$(xdotool getmouselocation --shell)"
[ "$X" -eq $((win_X + 600 * k)) ] && [ "$Y" -eq $((win_Y + 465 * k)) ] \
  || fail "the arrow keys moved the window system's pointer to ($X, $Y)"

# A click in the quit box ends the program, once the pointer is seen there.
type_each 1 $strip xdotool mousemove --window "$wid" $((628 * k)) $((468 * k))
xdotool click 1 2>/dev/null || true
wait_exit "a click in the quit box"

# ---- without a pointing device: the keyboard's arrow
PC_MOUSE=none launch "$orb" -gf samples/track.lst -msg samples/track.msg
cp "$work/launched.png" "$work/kb_start.png"
# 40 presses: from x 319 (step 5 of 12) to 119 (step 2).
type_each 40 $strip xdotool key --window "$wid" Left
shot kb_left
. <(diff_in kb_start kb_left 0 $((461 * k)) $((639 * k)) $((479 * k)))
[ "$diff_left" -ge $((117 * k)) ] && [ "$diff_left" -le $((121 * k)) ] \
  || fail "the keyboard arrow is at $((diff_left / k)), not 119"
. <(diff_in kb_start kb_left $((1 * k)) $((19 * k)) $((638 * k)) $((459 * k)))
[ "$changed" -gt $((50 * k)) ] || fail "the arrow keys did not change the time step (changed $changed)"
key Escape 2>/dev/null || true
wait_exit "Escape"
echo "orbview_loop: ok"
