#!/usr/bin/env bash
# Key to presented picture and CPU per key in a private virtual X server (a
# 2x window): an XTest key timed to the window's damage event, for orbview on
# the world sample at the default view and for a bare SDL program that only
# presents a filled surface on each key (the floor, measured in the same run).
# CPU per key is the program's user + system time over the burst, from /proc.
# usage: bench/key_latency.sh [BUILD_DIR] [KEYS]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
keys=${2:-60}
tool=$build/bench/tools
if [ ! -x "$tool/key_latency" ] || [ ! -x "$tool/bare_sdl" ]; then
  echo "key_latency.sh: $tool/key_latency and bare_sdl are not built (libxtst-dev, libxdamage-dev)" >&2
  exit 1
fi
if [ -z "${KEY_LATENCY_INNER:-}" ]; then
  KEY_LATENCY_INNER=1 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$keys"
fi
cd "$src"
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true' EXIT

# measure NAME COMMAND...: starts it, waits for its window, types the keys.
measure() {
  local name=$1
  shift
  "$@" >/dev/null 2>&1 &
  pid=$!
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^$name" | head -n 1)
  sleep 1
  # TILT_KEYS: backslashes typed first (3 degrees each), then Enter to draw
  if [ -n "${TILT_KEYS:-}" ]; then
    for _ in $(seq "$TILT_KEYS"); do xdotool key --window "$wid" backslash; done
    xdotool key --window "$wid" Return
    sleep 1
  fi
  "$tool/key_latency" "$wid" "$pid" "$keys" Up Down
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

bare=$(measure bare_sdl "$tool/bare_sdl" 2)
orb=$(measure orbview "$build/orbview" samples/world)
field() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" <<<"$1"; }
bl=$(field "$bare" latency_ms_median)
ol=$(field "$orb" latency_ms_median)
bc=$(field "$bare" cpu_ms_per_key)
oc=$(field "$orb" cpu_ms_per_key)
echo "bare SDL: $bare"
echo "orbview:  $orb"
awk -v o="$ol" -v b="$bl" 'BEGIN { printf "TABLE|key to picture (2x, Xvfb)|%.2f ms|%.2f ms|%.2f|<= 1.3 x floor\n", o, b, (b > 0 ? o / b : 0) }'
awk -v o="$oc" -v b="$bc" 'BEGIN { printf "TABLE|CPU per key (2x, Xvfb)|%.2f ms|%.2f ms|%.2f|<= 3 ms\n", o, b, (b > 0 ? o / b : 0) }'

# A tile set at the views of its benchmark (bench/tiles_bench): GSHHG's full
# shorelines where tiles_bench has made them, the bundled world otherwise.
set=$build/bench/gshhg-full/coast.tiles
[ -f "$set" ] || set=samples/world.tiles
tile_row() { # NAME RESULT
  local l
  l=$(field "$2" latency_ms_median)
  awk -v n="$1" -v o="$l" -v b="$bl" 'BEGIN { printf "TABLE|key to picture, %s (2x, Xvfb)|%.2f ms|%.2f ms|%.2f|<= 1.3 x floor\n", n, o, b, (b > 0 ? o / b : 0) }'
}
echo "tile set: $set"
tile_row "tiles, whole globe" "$(measure orbview "$build/orbview" -lat 30 -long -90 -alt 460 "$set")"
tile_row "tiles, 300 over Europe" "$(measure orbview "$build/orbview" -lat 50 -long 10 -alt 300 "$set")"
tile_row "tiles, 101 over a fjord" "$(measure orbview "$build/orbview" -lat 61 -long 5 -alt 101 "$set")"
tile_row "tiles, tilted 60 at the limb" \
  "$(TILT_KEYS=20 measure orbview "$build/orbview" -lat 61 -long 6 -alt 105 "$set")"
