#!/usr/bin/env bash
# orbview writing pictures, from the outside.
#   failures: without any display, the failure table (a message, status 1,
#             and no file left behind, an old picture kept), a full disk, "%%"
#             in a name, and one picture written with status 0.
#   window:   in the X server named by DISPLAY: the window on the same view
#             and keys, its screenshot reduced by the window's factor, equals
#             the -png picture; the snapshot key saves the same picture under
#             the next free orbview-N.png and replaces nothing.
# usage: orbview_pictures.sh ORBVIEW SOURCE_DIR failures|window
orb=$1
src=$2
mode=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/orbview_lib.sh"
compare=("/usr/bin/python3" "$here/picture_compare.py")
world=$src/samples/world

failures() {
  unset DISPLAY WAYLAND_DISPLAY
  local scratch=$work/scratch
  # case | arguments (one per line in the table below) | the whole error stream
  while IFS='|' read -r name args want; do
    [ -n "$name" ] || continue
    rm -rf "$scratch" && mkdir -p "$scratch/sub" && cd "$scratch" || fail "no scratch directory"
    printf 'the old picture' >old.png
    status=0
    eval "timeout 60 \"\$orb\" $args" >out 2>err || status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, expected 1"
    printf '%s\n' "$want" >want
    cmp -s want err || fail "$name: the error stream is \"$(cat err)\", expected \"$want\""
    left=$(find . -mindepth 1 ! -name out ! -name err ! -name want ! -name old.png ! -name sub | sort | tr '\n' ' ')
    [ -z "$left" ] || fail "$name: left behind: $left"
    [ "$(cat old.png)" = "the old picture" ] || fail "$name: the old picture was changed"
    echo "failure ok: $name"
  done <<TABLE
no directory|-png none/a.png "$world"|none/a.png: No such file or directory
a directory's name|-png sub "$world"|sub: Is a directory
%d for a single step|-png "s%d.png" "$world"|Picture name s%d.png needs more than one time step
two %d|-png "s%d%02d.png" -gf "$src/samples/track.lst"|Bad picture name s%d%02d.png: more than one %d
another conversion|-png "s%s.png" "$world"|Bad picture name s%s.png: only %d and %% may follow %
%d in a GIF name|-gif "t%d.gif" "$world"|Bad picture name t%d.gif: a GIF holds every time step, without %d
-png and -gif|-png old.png -gif t.gif "$world"|-png and -gif cannot be used together
-gif and -tty|-gif t.gif -tty "$world"|-tty and -gif cannot be used together
an unknown key|-png old.png -keys "PgUp Lft" "$world"|Bad key name Lft
a repetition of none|-png old.png -keys "Left*0" "$world"|Bad key name Left*0
too many keys|-png old.png -keys "Up*4097" "$world"|Too many keys: at most 4096
a scale too large|-png old.png -scale 11 "$world"|Bad scale argument 11
a delay that is no number|-gif t.gif -delay 1s "$world"|Bad delay argument 1s
-keys without a picture|-keys Up "$world"|-keys needs -png or -gif
-delay with a PNG|-png old.png -delay 100 "$world"|-delay needs -gif
a value missing|-png old.png -keys|Missing value for -keys
a quit before the steps|-gif t.gif -keys "PgUp Escape" "$world" "$world"|t.gif: the keys ended the view before every time step was drawn
an empty name|-png "" "$world"|-png needs a picture name
a key name that is not UTF-8|-png old.png -keys \$'Up \\xff\\x01x' "$world"|Bad key name \\xFF\\x01x
TABLE
  # A full disk (a private device that answers every write so, root only):
  # one line in the system's words, nothing of the library's.
  if [ "$(id -u)" -eq 0 ]; then
    rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || fail "no scratch directory"
    mknod full c 1 7 || fail "mknod failed"
    status=0
    "$orb" -png full "$world" >out 2>err || status=$?
    [ "$status" -eq 1 ] || fail "a full disk: status $status, expected 1"
    [ "$(cat err)" = "full: No space left on device" ] || fail "a full disk: the error stream is \"$(cat err)\""
    [ -c full ] || fail "a full disk: the device was replaced"
    echo "failure ok: a full disk"
  else
    echo "a full disk: skipped, mknod needs root"
  fi
  # "%%" stands for "%" in the one picture's name and in a GIF's.
  cd "$work" || fail "no work directory"
  "$orb" -png "$work/a%%b.png" "$world" 2>err && [ -s "$work/a%b.png" ] || fail "a%%b.png was not written as a%b.png"
  "$orb" -gif "$work/c%%d.gif" "$world" 2>err && [ -s "$work/c%d.gif" ] || fail "c%%d.gif was not written as c%d.gif"
  # No display at all, and the picture is written.
  cd "$work" || fail "no work directory"
  "$orb" -png "$work/ok.png" -keys "Alt+T" "$world" >out 2>err || fail "a picture without a display failed"
  [ ! -s err ] || fail "messages without a display: $(cat err)"
  /usr/bin/python3 -c "
from PIL import Image
im = Image.open('$work/ok.png')
assert im.mode == 'P' and im.size == (640, 480), (im.mode, im.size)
" || fail "ok.png is no 640x480 palette picture"
  echo "orbview_pictures failures: ok"
}

# The window's picture as a screenshot file.
shot() {
  import -window "$wid" "$1" 2>/dev/null
}

# Polls, for at most 60 s, until the window's screenshot differs from the
# file $1 (the last one taken), and leaves the new one in $1.
wait_change() {
  for _ in $(seq 600); do
    shot "$work/now.png" && ! cmp -s "$work/now.png" "$1" && { mv "$work/now.png" "$1"; return 0; }
    sleep 0.1
  done
  fail "the window did not change after $2"
}

# Polls, for at most 60 s, until the window shows the picture file $1.
wait_showing() {
  for _ in $(seq 600); do
    shot "$work/now.png" && "${compare[@]}" shot "$work/now.png" "$1" >"$work/cmp" && return 0
    sleep 0.1
  done
  cat "$work/cmp" >&2
  fail "the window does not show $(basename "$1") ($2)"
}

window() {
  cd "$work" || fail "no work directory"
  export PC_MOUSE=none  # the arrow is then part of the screen in both
  "$orb" -png "$work/start.png" "$world" || fail "-png of the start failed"
  "$orb" -png "$work/want.png" -keys "PgUp PgUp Alt+T" "$world" || fail "-png with keys failed"
  printf 'somebody else' >orbview-1.png
  launch "$orb" "$world"
  wait_showing "$work/start.png" "the start"
  shot "$work/last.png"
  # One key at a time, each once its predecessor shows.
  for key in Prior Prior alt+t; do
    xdotool key --window "$wid" "$key"
    wait_change "$work/last.png" "$key"
  done
  wait_showing "$work/want.png" "PgUp PgUp Alt+T"
  cat "$work/cmp"
  xdotool key --window "$wid" alt+p
  for _ in $(seq 600); do
    [ -s orbview-2.png ] && grep -q 'Saved orbview-2.png' "$work/out" && break
    sleep 0.1
  done
  [ -s orbview-2.png ] || fail "Alt+P saved no orbview-2.png"
  grep -qx 'Saved orbview-2.png' "$work/out" || fail "no confirmation: $(cat "$work/out")"
  [ "$(cat orbview-1.png)" = "somebody else" ] || fail "orbview-1.png was replaced"
  "${compare[@]}" same orbview-2.png "$work/want.png" || fail "the snapshot is not the -png picture"
  xdotool key --window "$wid" Escape 2>/dev/null || true
  wait_exit Escape
  echo "orbview_pictures window: ok"
}

"$mode"
