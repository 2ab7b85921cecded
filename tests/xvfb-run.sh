#!/usr/bin/env bash
# Runs a command in a virtual X server of its own: Xvfb picks a free display
# number itself (-displayfd), so tests can run side by side without racing for
# one.  -noreset keeps the server as it is between the clients xdotool starts.
# XVFB_SCREEN sets the screen (WIDTHxHEIGHTxDEPTH, 1600x1200x24 unless set).
# usage: tests/xvfb-run.sh COMMAND [ARGS...]
set -euo pipefail
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x1200x24}" -noreset -nolisten tcp 3>"$fifo_dir/fd" \
  >"$fifo_dir/log" 2>&1 &
xpid=$!
cleanup() {
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  rm -rf "$fifo_dir"
}
trap cleanup EXIT
read -r -t 20 num <"$fifo_dir/fd" || { echo "xvfb-run.sh: Xvfb did not start" >&2; cat "$fifo_dir/log" >&2; exit 1; }
export DISPLAY=":$num"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
