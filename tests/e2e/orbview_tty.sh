#!/usr/bin/env bash
# orbview started from a real terminal (a tmux pane) with its window in a
# virtual X server: the terminal is raw while the loop runs, arrows typed in
# the terminal move the pointer as the window's arrows do, Escape typed there
# ends the program with status 0, and the terminal's settings come back
# exactly, also when SIGTERM or SIGHUP ends it; started in the background
# it leaves the terminal alone and runs.
# usage: orbview_tty.sh ORBVIEW SOURCE_DIR   (under tests/xvfb-run.sh)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tty_lib.sh"
orb=$1
src=$2
cd "$src"

window_of() {
  timeout 60 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1
}
shot_wait() { /usr/bin/python3 "$here/shot_wait.py" "$@"; }
# shot NAME: the window once its picture has settled.
shot() { shot_wait settled "$wid" "$(tty_file shot "$1").png" rim || tty_fail keys "no settled picture"; }

# ---- keys typed in the terminal
tty_start keys env DISPLAY="$DISPLAY" PC_MOUSE=none "$orb" -gf samples/track.lst -msg samples/track.msg
wid=$(window_of) || tty_fail keys "no orbview window"
tty_wait_for tty_is_raw keys || tty_fail keys "the terminal is not raw in the loop: $(tty_settings_now keys)"
shot start
# Keys that arrive during one pass count once: each waits for the arrow to move.
shot_wait keys "$wid" 40 0 922 1279 959 tmux -S "$tty_work/tmux.sock" -f /dev/null send-keys -t keys Left \
  || tty_fail keys "a Left arrow typed in the terminal did not move the arrow"
shot left
eval "$(/usr/bin/python3 "$here/shot_diff.py" "$(tty_file shot start).png" "$(tty_file shot left).png" \
  0 922 1279 959)"
k=2
[ "$diff_left" -ge $((117 * k)) ] && [ "$diff_left" -le $((121 * k)) ] \
  || tty_fail keys "after 40 Left arrows typed in the terminal the arrow is at $((diff_left / k)), not 119"
tty_keys keys Escape
tty_wait_for tty_ended keys || tty_fail keys "Escape typed in the terminal did not end orbview"
[ "$(tty_status keys)" = 0 ] || tty_fail keys "exit status $(tty_status keys)"
tty_restored keys || tty_fail keys "the terminal's settings differ afterwards"

# ---- ended by a signal while the terminal is raw
for sig in TERM HUP; do
  name=sig$sig
  tty_start "$name" env DISPLAY="$DISPLAY" "$orb" samples/world
  window_of >/dev/null || tty_fail "$name" "no orbview window"
  tty_wait_for tty_is_raw "$name" || tty_fail "$name" "the terminal is not raw in the loop"
  kill -"$sig" "$(tty_pid "$name")"
  tty_wait_for tty_ended "$name" || tty_fail "$name" "SIG$sig did not end orbview"
  want=$((128 + $(kill -l "$sig")))
  [ "$(tty_status "$name")" = "$want" ] || tty_fail "$name" "exit status $(tty_status "$name"), not $want"
  tty_restored "$name" || tty_fail "$name" "the terminal's settings differ after SIG$sig"
done
# ---- started in the background of a shell with job control (orbview &): it
# must run with its window, not stop for touching the shell's terminal, and
# leave the terminal's settings to the shell.
# The shell looks once the globe is on the screen (the loop, and its console,
# has begun), or after the wait for it has given up.
state=$(tty_file bg state)
tty_start bg bash --norc --noprofile -i -c \
  '"$0" samples/world & pid=$!; while [ ! -f "$1.drawn" ]; do sleep 0.05; done
   ps -o stat= -p "$pid" >"$1"; stty -g >"$1.during"; kill "$pid"; wait "$pid"; exit 0' \
  "$orb" "$state"
wid=$(window_of) && shot_wait settled "$wid" "$state.png" rim || true
touch "$state.drawn"
tty_wait_for tty_ended bg || tty_fail bg "the shell did not end"
case "$(tr -d ' ' <"$state")" in
T*) tty_fail bg "orbview in the background was stopped: $(cat "$state")" ;;
"") tty_fail bg "orbview in the background was not running" ;;
esac
cmp -s "$(tty_file bg before)" "$state.during" || tty_fail bg "orbview in the background changed the terminal's settings"
tty_restored bg || tty_fail bg "the terminal's settings differ after a background run"
echo "orbview_tty: ok"
