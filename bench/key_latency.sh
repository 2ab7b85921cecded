#!/usr/bin/env bash
# Key to presented picture and CPU per key in a private virtual X server of
# 3840x2160: an XTest key timed to the window's damage event, for orbview on
# the world sample at the default view and for a bare SDL program that only
# presents a filled surface on each key (the floor, measured in the same
# run), in a 2x window (1280x960) and with -m native in windows of
# 1920x1080 and 3840x2160 (the floor of the same size).  CPU per key is the
# program's user + system time over the burst, from /proc.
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
# The 2x window in a screen of 1600x1200 (where 2 is the largest whole
# factor), the native ones in a screen of 3840x2160: two X servers.
if [ -z "${KEY_LATENCY_INNER:-}" ]; then
  KEY_LATENCY_INNER=classic "$src/tests/xvfb-run.sh" "$0" "$build" "$keys"
  KEY_LATENCY_INNER=native XVFB_SCREEN=3840x2160x24 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$keys"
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

field() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" <<<"$1"; }
if [ "$KEY_LATENCY_INNER" = native ]; then
  # The native screen at two sizes, each beside a bare window of its size.
  for size in 1920x1080 3840x2160; do
    bare=$(measure bare_sdl "$tool/bare_sdl" "${size%x*}" "${size#*x}")
    orb=$(measure orbview "$build/orbview" -m native -size "$size" samples/world)
    echo "bare SDL $size: $bare"
    echo "orbview -m native $size:  $orb"
    awk -v o="$(field "$orb" latency_ms_median)" -v b="$(field "$bare" latency_ms_median)" -v s="$size" \
      'BEGIN { printf "TABLE|key to picture (native %s, Xvfb)|%.2f ms|%.2f ms|%.2f|<= 1.3 x floor\n", s, o, b, (b > 0 ? o / b : 0) }'
    awk -v o="$(field "$orb" cpu_ms_per_key)" -v b="$(field "$bare" cpu_ms_per_key)" -v s="$size" \
      'BEGIN { printf "TABLE|CPU per key (native %s, Xvfb)|%.2f ms|%.2f ms|%.2f|-\n", s, o, b, (b > 0 ? o / b : 0) }'
  done
  exit 0
fi
bare=$(measure bare_sdl "$tool/bare_sdl" 2)
orb=$(measure orbview "$build/orbview" samples/world)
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
