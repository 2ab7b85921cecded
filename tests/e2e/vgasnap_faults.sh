#!/usr/bin/env bash
# vgasnap when things go wrong around it, one case a run:
#   full_disk    the working folder is a 100 KB tmpfs: both captures fail with
#                a line on the error stream each, and nothing is left there
#   display_lost the X server ends under a running vgasnap: vgasnap ends (with
#                status 1) and so does its child
#   window_killed the window's connection closed from outside (xdotool
#                windowkill): likewise
#   killed       vgasnap killed with SIGKILL: its child ends too
#   sigterm      SIGTERM to vgasnap whose child ignores it: the child is killed
#                after a short grace and vgasnap ends by SIGTERM (status 143)
#   descriptors  the child holds no descriptor but 0, 1, 2 and the card's
#                (its segment at 200, its change event at 201)
#   no_mode      a child that never sets a video mode: the window shows a black
#                640x400 screen (on the 4:3 tube, a whole multiple of 534x400)
#   threads      with its window up and the demo's picture in it, vgasnap runs
#                on its one thread and has loaded no GL driver (whose threads
#                and libraries would stay until its end)
# Every case: the scratch file is never seen.  The cases that type keys start
# an X server of their own (display_lost must be able to end it).
# usage: vgasnap_faults.sh VGASNAP VGADEMO CASE
snap=$1
demo=$2
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/vgasnap_lib.sh"
xpid=
mnt=
cleanup_faults() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "${child:-}" ] && kill -KILL "$child" 2>/dev/null || true
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  cd /
  if [ -n "$mnt" ]; then umount "$mnt" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup_faults EXIT

# Starts Xvfb on a free display; sets DISPLAY and xpid.
start_x() {
  mkfifo "$work/xfd"
  # From / so that the server holds no folder of the test's (the tmpfs).
  (cd / && exec Xvfb -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp 3>"$work/xfd" >"$work/xlog" 2>&1) &
  xpid=$!
  local num
  read -r -t 20 num <"$work/xfd" || fail "Xvfb did not start"
  export DISPLAY=":$num"
  unset WAYLAND_DISPLAY
}
# Starts vgasnap on PROGRAM ARGS in the current folder; sets pid, and child
# once vgasnap has started it.
start() {
  "$snap" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  child=
  has_child() { child=$(pgrep -P "$pid" | head -n 1); [ -n "$child" ]; }
  wait_for has_child || fail "vgasnap started no child"
}
window() {
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^vgasnap' | head -n 1) \
    || fail "no vgasnap window appeared"
}
child_gone() { ! kill -0 "$child" 2>/dev/null || [ "$(ps -o stat= -p "$child" | cut -c1)" = Z ]; }
no_scratch() { [ ! -e "\$\$\$VGA.TMP" ] || fail "the scratch file is there"; }
finish_status() {
  wait_for ended || fail "vgasnap still running"
  status=0
  wait "$pid" || status=$?
  pid=
}

mkdir "$work/run"
cd "$work/run"
case $case_name in
full_disk)
  [ "$(id -u)" -eq 0 ] || { echo "vgasnap_faults full_disk: needs root for the tmpfs; skipped"; exit 77; }
  mnt="$work/run/full"
  mkdir "$mnt"
  mount -t tmpfs -o size=100k tmpfs "$mnt" || { mnt=; echo "no tmpfs mount here; skipped"; exit 77; }
  cd "$mnt"
  start_x
  start "$demo"
  window
  no_scratch
  xdotool key --window "$wid" ctrl+Print
  said() { grep -qx "$1" "$work/err"; }
  wait_for said "SCREEN0.BMP: No space left on device" || fail "no failure line for SCREEN0.BMP"
  xdotool key --window "$wid" ctrl+Print
  wait_for said "SCREEN1.BMP: No space left on device" || fail "no failure line for SCREEN1.BMP"
  xdotool key --window "$wid" Escape 2>/dev/null || true
  finish_status
  [ "$status" -eq 0 ] || fail "vgasnap's status is $status"
  [ "$(wc -l <"$work/err")" -eq 2 ] || fail "more than the two failure lines"
  [ -z "$(ls -A "$mnt")" ] || fail "left on the full disk: $(ls -A "$mnt")"
  ;;
display_lost)
  start_x
  start "$demo"
  window
  kill "$xpid"
  wait "$xpid" 2>/dev/null || true
  xpid=
  finish_status
  [ "$status" -eq 1 ] || fail "vgasnap's status is $status after the display went"
  wait_for child_gone || fail "the child outlived vgasnap"
  no_scratch
  ;;
window_killed)
  start_x
  start "$demo"
  window
  xdotool windowkill "$wid"
  finish_status
  [ "$status" -eq 1 ] || fail "vgasnap's status is $status after its window was killed"
  wait_for child_gone || fail "the child outlived vgasnap"
  no_scratch
  ;;
killed)
  unset DISPLAY WAYLAND_DISPLAY
  start "$demo"
  no_scratch
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  wait_for child_gone || fail "the child outlived vgasnap"
  no_scratch
  ;;
sigterm)
  unset DISPLAY WAYLAND_DISPLAY
  cat >stubborn <<'SH'
#!/bin/sh
trap 'echo TERM' TERM HUP
echo ready
while :; do sleep 0.1; done
SH
  chmod +x stubborn
  start ./stubborn
  wait_for printed ready || fail "the child did not start"
  kill -TERM "$pid"
  wait_for printed TERM || fail "SIGTERM did not reach the child"
  finish_status
  [ "$status" -eq 143 ] || fail "vgasnap's status is $status, not 143 (SIGTERM)"
  wait_for child_gone || fail "the child outlived vgasnap"
  rm stubborn
  no_scratch
  ;;
descriptors)
  unset DISPLAY WAYLAND_DISPLAY
  start "$demo"
  fds=$(ls "/proc/$child/fd" | sort -n | tr '\n' ' ')
  [ "$fds" = "0 1 2 200 201 " ] || fail "the child's descriptors are $fds"
  [ "$(readlink "/proc/$child/fd/201")" = "anon_inode:[eventfd]" ] \
    || fail "descriptor 201 is $(readlink "/proc/$child/fd/201")"
  [ "$(readlink "/proc/$child/fd/200")" = "/memfd:vga card (deleted)" ] \
    || fail "descriptor 200 is $(readlink "/proc/$child/fd/200")"
  no_scratch
  kill -TERM "$pid"
  finish_status
  ;;
no_mode)
  start_x
  cat >idle <<'SH'
#!/bin/sh
echo ready
while :; do sleep 0.1; done
SH
  chmod +x idle
  start ./idle
  window
  wait_for printed ready || fail "the child did not start"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  k=$((HEIGHT / 400))
  [ "$k" -ge 1 ] && [ "$HEIGHT" -eq $((400 * k)) ] && [ "$WIDTH" -eq $((534 * k)) ] \
    || fail "the window is ${WIDTH}x${HEIGHT}"
  import -window "$wid" "$work/shot.png" || fail "screenshot failed"
  [ "$(convert "$work/shot.png" -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" = 0 ] \
    || fail "the screen is not black"
  kill -TERM "$pid"
  finish_status
  rm idle
  ;;
threads)
  start_x
  start "$demo"
  window
  painted() {
    import -window "$wid" "$work/shot.png" 2>/dev/null \
      && /usr/bin/python3 "$here/vgasnap_bmp_check.py" window "$work/shot.png" >/dev/null
  }
  wait_for painted || fail "the demo's picture never showed"
  tasks=$(ls "/proc/$pid/task" | wc -l)
  [ "$tasks" -eq 1 ] || fail "vgasnap runs $tasks threads"
  gl=$(awk '$6 ~ /\/dri\/|libGLX|libEGL|libLLVM/ {print $6}' "/proc/$pid/maps" | sort -u | tr '\n' ' ')
  [ -z "$gl" ] || fail "vgasnap loaded a GL driver: $gl"
  kill -TERM "$pid"
  finish_status
  ;;
*)
  fail "no case $case_name"
  ;;
esac
[ -z "$(ls -A "$work/run" | grep -v '^full$')" ] || fail "left behind: $(ls -A "$work/run")"
echo "vgasnap_faults $case_name: ok"
