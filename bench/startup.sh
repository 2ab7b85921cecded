#!/usr/bin/env bash
# Start-up and memory of the two windows in a private virtual X server (a 2x
# window, 1280x960): the time from starting the program to its first
# presented picture, and its resident memory and threads once settled, for
# orbview on the world sample and for vgasnap's monitor showing vgademo,
# each beside a bare SDL window of the same size (bench/bare_sdl, the floor,
# measured in the same run).  bench/first_picture times a start to the first
# damage of the screen that covers the window.
# usage: bench/startup.sh [BUILD_DIR] [RUNS]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
runs=${2:-7}
tool=$build/bench/tools
if [ ! -x "$tool/first_picture" ] || [ ! -x "$tool/bare_sdl" ]; then
  echo "startup.sh: $tool/first_picture and bare_sdl are not built (libx11-dev, libxdamage-dev)" >&2
  exit 1
fi
if [ -z "${STARTUP_INNER:-}" ]; then
  STARTUP_INNER=1 exec "$src/tests/xvfb-run.sh" "$0" "$build" "$runs"
fi
cd "$src"
demo=$(find "$build" -maxdepth 2 -name vgademo \( -type f -o -type l \) | head -n 1)

measure() { "$tool/first_picture" 1280 960 "$runs" "$@"; }
bare=$(measure "$tool/bare_sdl" 2)
orb=$(measure "$build/orbview" samples/world)
snap=$(measure "$build/vgasnap" "$demo")
field() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" <<<"$1"; }
echo "bare SDL: $bare"
echo "orbview:  $orb"
echo "vgasnap:  $snap"
row() { # NAME VALUE FLOOR UNIT GOAL
  awk -v n="$1" -v o="$2" -v b="$3" -v u="$4" -v g="$5" \
    'BEGIN { printf "TABLE|%s|%.1f %s|%.1f %s|%.2f|%s\n", n, o, u, b, u, (b > 0 ? o / b : 0), g }'
}
count() { # NAME VALUE FLOOR
  awk -v n="$1" -v o="$2" -v b="$3" 'BEGIN { printf "TABLE|%s|%d|%d|%.2f|-\n", n, o, b, (b > 0 ? o / b : 0) }'
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row "orbview window start to first picture (2x, Xvfb)" "$(field "$orb" start_ms_median)" \
  "$(field "$bare" start_ms_median)" ms "<= 1.5 x floor"
row "orbview window resident memory" "$(mb "$(field "$orb" rss_kb_median)")" \
  "$(mb "$(field "$bare" rss_kb_median)")" MB "<= 2 x floor"
count "orbview window threads" "$(field "$orb" threads)" "$(field "$bare" threads)"
row "vgasnap monitor start to first picture (2x, Xvfb)" "$(field "$snap" start_ms_median)" \
  "$(field "$bare" start_ms_median)" ms "-"
row "vgasnap monitor resident memory" "$(mb "$(field "$snap" rss_kb_median)")" \
  "$(mb "$(field "$bare" rss_kb_median)")" MB "<= 2 x floor"
count "vgasnap monitor threads" "$(field "$snap" threads)" "$(field "$bare" threads)"

# A tile set against the world sample: the bundled world, and GSHHG's full
# shorelines where bench/tiles_bench has made them; each beside orbview on
# samples/world.glo at the same view, measured in this run.
tiles_rows() { # NAME SET
  local t
  t=$(measure "$build/orbview" "$2")
  echo "orbview on $2: $t"
  row "orbview on $1, start to first picture" "$(field "$t" start_ms_median)" \
    "$(field "$orb" start_ms_median)" ms "<= 1.5 x orbview world.glo"
  row "orbview on $1, resident memory" "$(mb "$(field "$t" rss_kb_median)")" \
    "$(mb "$(field "$orb" rss_kb_median)")" MB "<= 1.5 x orbview world.glo"
}
tiles_rows "samples/world.tiles" samples/world.tiles
full=$build/bench/gshhg-full/coast.tiles
[ ! -f "$full" ] || tiles_rows "GSHHG full tiles" "$full"
