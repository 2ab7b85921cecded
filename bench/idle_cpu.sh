#!/usr/bin/env bash
# The CPU time an idle orbview costs in a real (virtual) X server: starts it
# on the bundled time series, lets it settle, then reads its user + system
# time from /proc over a few seconds with nobody touching it, and once more
# while xdotool holds a key down (auto-repeat: a redraw per key).
# usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
secs=${2:-5}
if [ -z "${IDLE_CPU_INNER:-}" ]; then
  IDLE_CPU_INNER=1 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$secs"
fi
cd "$src"
"$build/orbview" -gf samples/track.lst -msg samples/track.msg >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1)
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$secs"
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" \
  'BEGIN { printf "idle: %.2f %% of one core over %d s\n", 100 * (b - a) / hz / s, s }'
xdotool windowfocus --sync "$wid" 2>/dev/null || true
t0=$(ticks)
start=$(date +%s.%N)
for _ in $(seq 50); do xdotool key --window "$wid" ctrl+Right ctrl+Left; done
end=$(date +%s.%N)
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$start" -v s1="$end" \
  'BEGIN { printf "100 keys: %.1f ms CPU in all, %.2f ms a key, over %.1f s of typing\n", 1000 * (b - a) / hz, 10 * (b - a) / hz, s1 - s0 }'
