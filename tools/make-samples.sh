#!/usr/bin/env bash
# Regenerates the globe data files under samples/ from the GSHHG shorelines
# that GMT reads (Debian: apt-get install gmt gmt-gshhg-low), with coast2glo.
# Neither the build nor the tests need GMT; the files it makes are committed.
# The same GMT (6.4.0) and GSHHG (2.3.7) give the same bytes again.
#
# usage: tools/make-samples.sh [coast2glo [output folder]]
#   coast2glo      the converter (default build/tools/coast2glo)
#   output folder  where the files go (default samples/); it gets world.glo,
#                  britain.glo, track.lst, track.msg and track/step00..11.glo
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
conv=$(realpath "${1:-$top/build/tools/coast2glo}")
out=${2:-$top/samples}
mkdir -p "$out/track"
out=$(realpath "$out")
export LC_ALL=C

command -v gmt >/dev/null || { echo "make-samples: gmt not found (apt-get install gmt gmt-gshhg-low)" >&2; exit 1; }
[ -x "$conv" ] || { echo "make-samples: no converter at $conv (build the tools first)" >&2; exit 1; }

# gmt leaves its history and session files in the working folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
coast() { gmt coast "$@" -W -M --GMT_HISTORY=false --FORMAT_FLOAT_OUT=%.12g; }

# The world: crude shorelines of land against sea (level 1), no island under
# 5000 km2.  -j rejoins the pieces that GSHHG's tiles cut the lines into;
# -m drops the islands whose outline is shorter than 400 miles.  799 records
# hold only the coarsest points of the world, every one worth a pixel at any
# scale; -p 8 asks eight pixels of a point's error before it is drawn, so that
# the whole-globe views show the outline and closer views add the rest.
coast -Rd -Dc -A5000/1/1 > world.txt
"$conv" -j -m 400 -p 8 -c 10 -o "$out/world.glo" world.txt

# The British Isles and the North Sea from the low-resolution shorelines: a
# region small enough that its finer points need the closer views, so that the
# picture gains detail as one zooms in (orbview -lat 55 -long -4 -alt 120).
coast -R-11/3/49/61 -Dl -A0/1/1 > britain.txt
"$conv" -j -m 30 -c 10 -o "$out/britain.glo" britain.txt

# A satellite's ground track over one orbit in 12 steps: circular orbit,
# inclination 51.6 degrees, period 92.7 minutes, ascending node at longitude
# -150 at the start, the Earth turning once in 1436.07 minutes (sidereal).
# Step k holds the track from the start to (k + 1)/12 of the orbit, a point a
# minute and the satellite's position at the step's time last.  The coast is
# thinned by a fixed tolerance, not the budget, so that it is the same in
# every step whatever the track's length.
steps=12
for ((k = 0; k < steps; k++)); do
  awk -v k="$k" -v steps="$steps" 'BEGIN {
    pi = atan2(0, -1); d = pi / 180
    inc = 51.6 * d; period = 92.7; node = -150; sidereal = 1436.07
    tend = (k + 1) * period / steps
    print "> ground track, step " k
    for (m = 0; ; m++) {
      t = (m < tend) ? m : tend
      u = 2 * pi * t / period
      lat = atan2(sin(inc) * sin(u), sqrt(1 - (sin(inc) * sin(u)) ^ 2)) / d
      lon = node + atan2(cos(inc) * sin(u), cos(u)) / d - 360 * t / sidereal
      while (lon >= 180) lon -= 360
      while (lon < -180) lon += 360
      printf "%.4f %.4f\n", lon, lat
      if (t == tend) break
    }
  }' > track.txt
  name=$(printf "step%02d" "$k")
  "$conv" -j -m 400 -t 80 -p 8 -c 10 world.txt -c 14 -d 15 track.txt -o "$out/track/$name.glo"
done

# The list names the steps as orbview is run from the repository's top:
#   orbview -gf samples/track.lst -msg samples/track.msg
for ((k = 0; k < steps; k++)); do printf "samples/track/step%02d.glo\n" "$k"; done > "$out/track.lst"
echo "Ground track: circular orbit, inclination 51.6, period 92.7 min, 12 steps" > "$out/track.msg"
