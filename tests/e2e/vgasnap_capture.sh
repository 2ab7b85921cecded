#!/usr/bin/env bash
# vgasnap running vgademo in the X server named by DISPLAY: the monitor window
# shows the demo's picture; keys typed into it reach the demo in order; two
# Ctrl+PrtSc, the second typed while the first capture runs, give SCREEN0.BMP
# and SCREEN1.BMP with the demo's picture and palette, and the demo never sees
# the hot key (7200).  The demo is found along PATH.  Escape ends the demo,
# vgasnap ends with status 0 and leaves no scratch file.
# usage: vgasnap_capture.sh VGASNAP VGADEMO
snap=$1
demo=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/vgasnap_lib.sh"
complete() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq 173878 ]; }

cd "$work"
PATH="$(dirname "$demo"):$PATH" "$snap" "$(basename "$demo")" >"$work/out" 2>"$work/err" &
pid=$!

wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^vgasnap' | head -n 1) \
  || fail "no vgasnap window appeared"

xdotool key --window "$wid" a
wait_for printed 1E61 || fail "the demo did not get a"
# The window repaints the finished picture in its own time: look until it does.
shows_demo() {
  import -window "$wid" "$work/shot.png" &&
    /usr/bin/python3 "$here/vgasnap_bmp_check.py" window "$work/shot.png" 2>"$work/check"
}
wait_for shows_demo || { cat "$work/check" >&2; fail "the window does not show the demo"; }

xdotool key --window "$wid" ctrl+Print
wait_for complete SCREEN0.BMP || fail "no SCREEN0.BMP"
xdotool key --window "$wid" ctrl+Print b
wait_for complete SCREEN1.BMP || fail "no SCREEN1.BMP"
wait_for printed 3062 || fail "the demo did not get b"
# The window may close between Escape's press and its release.
xdotool key --window "$wid" Escape 2>/dev/null || true
wait_for printed 011B || fail "the demo did not get Escape"

wait_for ended || fail "vgasnap still running after Escape"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "vgasnap's status is $status"

printf '1E61\n3062\n011B\n' | cmp -s - "$work/out" || fail "the demo's keys are not a, b, Escape in order"
[ ! -e "$work/\$\$\$VGA.TMP" ] || fail "the scratch file is left behind"
[ ! -e SCREEN2.BMP ] || fail "a third capture"
/usr/bin/python3 "$here/vgasnap_bmp_check.py" bitmap SCREEN0.BMP SCREEN1.BMP || fail "bad bitmap"
echo "vgasnap_capture: ok"
