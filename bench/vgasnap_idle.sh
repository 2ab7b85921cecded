#!/usr/bin/env bash
# What vgasnap and its child cost while nobody types: vgasnap runs vgademo in
# a virtual X server of its own; once the demo's picture is up, the CPU time
# (user + system) of both processes and their wake-ups (context switches of
# all their threads) are read from /proc over SECONDS seconds.
# Prints the figures and a TABLE line for bench/run-all.
# usage: bench/vgasnap_idle.sh [BUILD_DIR] [SECONDS]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
secs=${2:-10}
if [ -z "${VGASNAP_IDLE_INNER:-}" ]; then
  VGASNAP_IDLE_INNER=1 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$secs"
fi
work=$(mktemp -d)
cd "$work"
demo=$(find "$build" -maxdepth 2 -name vgademo \( -type f -o -type l \) | head -n 1)
"$build/vgasnap" "$demo" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
timeout 20 xdotool search --sync --onlyvisible --name '^vgasnap' >/dev/null
child=
for _ in $(seq 200); do
  child=$(pgrep -P "$pid" | head -n 1) && [ -n "$child" ] && break
  sleep 0.1
done
sleep 2  # the demo draws its picture and the window shows it
ticks() { awk '{s += $14 + $15} END {print s}' "/proc/$pid/stat" "/proc/$child/stat"; }
switches() {
  cat /proc/"$pid"/task/*/status /proc/"$child"/task/*/status |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s}'
}
hz=$(getconf CLK_TCK)
t0=$(ticks)
w0=$(switches)
sleep "$secs"
t1=$(ticks)
w1=$(switches)
cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / s }')
wake=$(awk -v a="$w0" -v b="$w1" -v s="$secs" 'BEGIN { printf "%.1f", (b - a) / s }')
echo "vgasnap + vgademo idle: $cpu % of one core, $wake wake-ups a second over $secs s"
# The floor of an idle program is no time at all.
echo "TABLE|vgasnap+vgademo idle CPU|$cpu %|0 %|-|<= 0.5 %"
echo "TABLE|vgasnap+vgademo idle wake-ups|$wake /s|0 /s|-|-"
