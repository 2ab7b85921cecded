#!/usr/bin/env bash
# What an idle orbview window costs in a real (virtual) X server: starts it
# on the bundled time series, lets it settle, then reads its user + system
# time and its wake-ups (context switches of all its threads) from /proc over
# SECONDS with nobody touching it; once with standard input not a terminal,
# once started from a terminal (a tmux pane), whose input it then watches
# too.  The floor is the bare SDL program (bench/bare_sdl), which sleeps in
# SDL_WaitEvent.  Last, the CPU time of 100 keys while xdotool types them.
# usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
secs=${2:-10}
if [ -z "${IDLE_CPU_INNER:-}" ]; then
  IDLE_CPU_INNER=1 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$secs"
fi
cd "$src"
pid=
sock=orbidle$$
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; tmux -L "$sock" kill-server 2>/dev/null || true' EXIT
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

# idle PID: "percent-of-a-core wake-ups-a-second" over $secs.
idle() {
  sleep 2
  local t0 s0 t1 s1
  t0=$(ticks "$1"); s0=$(switches "$1")
  sleep "$secs"
  t1=$(ticks "$1"); s1=$(switches "$1")
  awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" -v hz="$hz" -v s="$secs" \
    'BEGIN { printf "%.3f %.1f\n", 100 * (b - a) / hz / s, (d - c) / s }'
}
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

floor_cpu=-
floor_wake=-
if [ -x "$build/bench/tools/bare_sdl" ]; then
  "$build/bench/tools/bare_sdl" 2 >/dev/null 2>&1 &
  pid=$!
  window '^bare_sdl' >/dev/null
  read -r floor_cpu floor_wake < <(idle "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
fi

"$build/orbview" -gf samples/track.lst -msg samples/track.msg </dev/null >/dev/null 2>&1 &
pid=$!
wid=$(window '^orbview')
read -r cpu wake < <(idle "$pid")
echo "idle: $cpu % of one core, $wake wake-ups a second over $secs s (bare SDL: $floor_cpu %, $floor_wake a second)"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
t0=$(ticks "$pid")
start=$(date +%s.%N)
for _ in $(seq 50); do xdotool key --window "$wid" ctrl+Right ctrl+Left; done
end=$(date +%s.%N)
t1=$(ticks "$pid")
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$start" -v s1="$end" \
  'BEGIN { printf "100 keys: %.1f ms CPU in all, %.2f ms a key, over %.1f s of typing\n", 1000 * (b - a) / hz, 10 * (b - a) / hz, s1 - s0 }'
kill "$pid"; wait "$pid" 2>/dev/null || true
pid=

tcpu=- twake=-
if command -v tmux >/dev/null; then
  tmux -L "$sock" new-session -d -x 100 -y 30 \
    "env DISPLAY=$DISPLAY $build/orbview -gf samples/track.lst -msg samples/track.msg"
  window '^orbview' >/dev/null
  tpid=$(pgrep -n -f "^$build/orbview -gf samples/track.lst")
  read -r tcpu twake < <(idle "$tpid")
  echo "idle with a terminal: $tcpu % of one core, $twake wake-ups a second"
  tmux -L "$sock" kill-server 2>/dev/null || true
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.1f", a / b; else printf "-" }'; }
echo "TABLE|orbview idle CPU|$cpu %|$floor_cpu %|$(ratio "$cpu" "$floor_cpu")|<= 0.2 %"
echo "TABLE|orbview idle wake-ups|$wake /s|$floor_wake /s|$(ratio "$wake" "$floor_wake")|<= 10 /s"
echo "TABLE|orbview idle CPU, terminal|$tcpu %|$floor_cpu %|$(ratio "$tcpu" "$floor_cpu")|<= 0.2 %"
echo "TABLE|orbview idle wake-ups, terminal|$twake /s|$floor_wake /s|$(ratio "$twake" "$floor_wake")|<= 10 /s"
