#!/usr/bin/env bash
# Regenerates the globe data files under samples/ from the GSHHG shorelines
# that GMT reads (Debian: apt-get install gmt gmt-gshhg-low), with coast2glo,
# and the world's tile set with ogr2glo.
# Neither the build nor the tests need GMT; the files it makes are committed.
# The same GMT (6.4.0) and GSHHG (2.3.7) give the same bytes again.
#
# The city labels come from the time zone table of tzdata (zone1970.tab) and
# are converted with csv2lbl; the same tzdata release gives the same bytes.
#
# Hurricane Dorian's track comes from the storms table of R's dplyr (Debian:
# r-cran-dplyr, which this script installs when it is missing) as
# dorian.csv, and is converted with ogr2glo.  DORIAN_CSV=FILE in the
# environment takes that table instead of asking R (the test that checks
# the samples uses the committed one where R is not installed).
#
# usage: tools/make-samples.sh [coast2glo [output folder [csv2lbl [ogr2glo]]]]
#   coast2glo      the converter (default build/tools/coast2glo)
#   output folder  where the files go (default samples/); it gets world.glo,
#                  world.tiles and its tiles in world/, britain.glo,
#                  track.lst, track.msg, track/step00..11.glo,
#                  cities.csv, cities.lbl, dorian.csv, dorian.lst,
#                  dorian.msg, dorian.lbl, dorian.times and
#                  dorian/step00..63.glo with dorian/step00..63.lbl
#   csv2lbl        the label converter (default: next to coast2glo)
#   ogr2glo        the GIS converter (default: next to coast2glo)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
conv=$(realpath "${1:-$top/build/tools/coast2glo}")
out=${2:-$top/samples}
labels=$(realpath "${3:-$(dirname "$conv")/csv2lbl}")
gis=$(realpath "${4:-$(dirname "$conv")/ogr2glo}")
zones=/usr/share/zoneinfo/zone1970.tab
mkdir -p "$out/track"
out=$(realpath "$out")
export LC_ALL=C

command -v gmt >/dev/null || { echo "make-samples: gmt not found (apt-get install gmt gmt-gshhg-low)" >&2; exit 1; }
[ -x "$conv" ] || { echo "make-samples: no converter at $conv (build the tools first)" >&2; exit 1; }
[ -x "$labels" ] || { echo "make-samples: no label converter at $labels (build the tools first)" >&2; exit 1; }
[ -r "$zones" ] || { echo "make-samples: no $zones (apt-get install tzdata)" >&2; exit 1; }
[ -x "$gis" ] || { echo "make-samples: no GIS converter at $gis (build the tools first)" >&2; exit 1; }
if [ -z "${DORIAN_CSV:-}" ] && ! Rscript -e 'library(dplyr)' >/dev/null 2>&1; then
  echo "make-samples: installing R and dplyr (r-base-core r-cran-dplyr) for the storm table" >&2
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends r-base-core r-cran-dplyr
fi
[ -z "${DORIAN_CSV:-}" ] || DORIAN_CSV=$(realpath "$DORIAN_CSV")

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

# The world as a tile set, with every point the record grid keeps: GSHHG's
# intermediate shorelines of land (no island under 1 km2) and of lakes, the
# national borders and the major rivers, in colours apart from those of the
# storm's track below (tools/make-world-tiles.sh).
#   orbview samples/world.tiles
bash "$top/tools/make-world-tiles.sh" i "$out/world" "$gis" 1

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

# The list names the steps from its own folder, where orbview looks for
# them when the current folder has none, so that it works from the
# repository's top and from an installed samples folder alike:
#   orbview -gf samples/track.lst -msg samples/track.msg
for ((k = 0; k < steps; k++)); do printf "track/step%02d.glo\n" "$k"; done > "$out/track.lst"
echo "Ground track: circular orbit, inclination 51.6, period 92.7 min, 12 steps" > "$out/track.msg"

# City labels from the time zone table: every zone of zone1970.tab is a place,
# named by the last part of its id with "_" as a blank ("America/Argentina/
# Buenos_Aires" is "Buenos Aires"); the two names longer than the 13
# characters a label holds get short forms.  Each place gets one label per
# band of two detail levels, with letters about 10 pixels tall at the band's
# highest level: 270 km at level 12, halved every two levels down, as the
# scale is.  The bands from level 11 up show only the hand-picked cities
# below; from level 10 down every place may show.  In each band the places
# are taken in order, the labels of the band above first (they still fit, as
# every label shrinks), and a place is left out of the band when its label
# would come within one character and half a letter height of a label taken
# before.  After the hand-picked cities the order is farthest first: the next
# place is the one farthest from every place taken, so that the names spread
# over the globe.  The first line of the table names the tzdata release.
tzversion=$(sed -n '1s/^# version //p' /usr/share/zoneinfo/tzdata.zi 2>/dev/null || true)
awk -F'\t' -v version="${tzversion:-unknown}" '
function coord(s,   sign, n) {  # +-DDMM[SS] or +-DDDMM[SS] to degrees
  sign = substr(s, 1, 1) == "-" ? -1 : 1
  s = substr(s, 2); n = length(s) % 2 ? 3 : 2
  return sign * (substr(s, 1, n) + substr(s, n + 1, 2) / 60 + substr(s, n + 3, 2) / 3600)
}
function collides(i, j, h,   dx, dy, pitch) {  # labels of i and j in the frame of i
  if (px[i] * px[j] + py[i] * py[j] + pz[i] * pz[j] <= 0) return 0
  dx = 6378 * (px[j] * ex[i] + py[j] * ey[i])
  dy = 6378 * (px[j] * nx[i] + py[j] * ny[i] + pz[j] * nz[i])
  pitch = h / 1.75
  return dx < (length(name[i]) + 1) * pitch && dx + (length(name[j]) + 1) * pitch > 0 &&
         dy < 1.5 * h && dy > -1.5 * h
}
function fits(j, h,   k) {
  for (k = 1; k <= taken; k++)
    if (collides(order[k], j, h) || collides(j, order[k], h)) return 0
  return 1
}
function take(j,   k, d) {
  order[++taken] = j; shown[j] = 1
  for (k = 1; k <= n; k++) {
    d = px[k] * px[j] + py[k] * py[j] + pz[k] * pz[j]
    if (d > near[k]) near[k] = d
  }
}
BEGIN {
  pi = atan2(0, -1); deg = pi / 180
  # hand-picked: the first dozen from level 13 up, all of them from 11 up
  split("London Moscow Cairo Lagos Johannesburg Kolkata Shanghai Tokyo Sydney " \
        "New_York Los_Angeles Mexico_City Sao_Paulo", top_list, " ")
  split("Paris Madrid Rome Berlin Istanbul Tehran Karachi Dubai Riyadh Nairobi " \
        "Casablanca Algiers Khartoum Dhaka Bangkok Jakarta Singapore Manila Hong_Kong " \
        "Seoul Perth Auckland Honolulu Anchorage Vancouver Chicago Denver Toronto " \
        "Havana Bogota Lima Buenos_Aires Santiago Caracas Manaus Nuuk Novosibirsk " \
        "Yakutsk Vladivostok Almaty Tashkent Maputo Windhoek Tahiti", more_list, " ")
  short["Port-au-Prince"] = "Pt-au-Prince"; short["Bahia Banderas"] = "B. Banderas"
  nband = split("15 12 10 8 6 4 2", band_hi, " ")
  split("13 11 9 7 5 3 0", band_lo, " ")
}
/^#/ { next }
{
  n++
  id[n] = $3; nm = $3; sub(/.*\//, "", nm); gsub(/_/, " ", nm)
  if (nm in short) nm = short[nm]
  name[n] = substr(nm, 1, 13)
  c = $2; at = match(substr(c, 2), /[+-]/) + 1
  lat[n] = coord(substr(c, 1, at - 1)); lon[n] = coord(substr(c, at))
  phi = lat[n] * deg; lam = lon[n] * deg
  px[n] = cos(phi) * cos(lam); py[n] = -cos(phi) * sin(lam); pz[n] = sin(phi)
  ex[n] = -sin(lam); ey[n] = -cos(lam)
  nx[n] = -sin(phi) * cos(lam); ny[n] = sin(phi) * sin(lam); nz[n] = cos(phi)
  leaf = $3; sub(/.*\//, "", leaf); index_of[leaf] = n
}
END {
  ntop = 0; for (k = 1; k in top_list; k++) pick[++ntop] = top_list[k]
  nmore = ntop; for (k = 1; k in more_list; k++) pick[++nmore] = more_list[k]
  for (k = 1; k <= nmore; k++) {
    if (!(pick[k] in index_of)) { print "make-samples: no zone for " pick[k] > "/dev/stderr"; exit 1 }
    major[index_of[pick[k]]] = 1
  }
  print "# city labels from tzdata " version " zone1970.tab, made by tools/make-samples.sh"
  print "name,latitude,longitude,colour,low,high,height"
  prev = 0
  for (b = 1; b <= nband; b++) {
    hi = band_hi[b]; lo = band_lo[b]
    h = 270 * 2 ^ ((hi == 15 ? 14 : hi) / 2 - 6)   # the band 13..15 is sized for level 14
    for (k = 1; k <= prev; k++) keep[k] = order[k]
    taken = 0; delete shown
    for (k = 1; k <= n; k++) near[k] = -2
    for (k = 1; k <= prev; k++) take(keep[k])
    limit = hi > 12 ? ntop : nmore
    for (k = 1; k <= limit; k++) {
      j = index_of[pick[k]]
      if (!(j in shown) && fits(j, h)) take(j)
    }
    if (hi <= 10) {
      delete tried
      for (;;) {  # farthest first: the smallest largest cosine to a place taken
        best = 0
        for (k = 1; k <= n; k++)
          if (!(k in shown) && !(k in tried) && (best == 0 || near[k] < near[best])) best = k
        if (best == 0) break
        tried[best] = 1
        if (fits(best, h)) take(best)
      }
    }
    prev = taken
    printf "# levels %d..%d: %d places, letters %g km tall\n", lo, hi, taken, h
    for (k = 1; k <= n; k++)
      if (k in shown)
        printf "%s,%.4f,%.4f,%d,%d,%d,%g\n", name[k], lat[k], lon[k], major[k] ? 14 : 7, lo, hi, h
  }
}' "$zones" > "$out/cities.csv"
"$labels" -o "$out/cities.lbl" "$out/cities.csv"

# Hurricane Dorian, 2019: NOAA's best-track fixes (HURDAT2) as dplyr's storms
# table carries them, 64 from 2019-08-24 06:00 to 2019-09-07 12:00 UTC, six-
# hourly with the extra fixes of landfalls and peaks.  ISO_TIME is made from
# the table's year, month, day and hour.  The track grows over 64 equal time
# steps, drawn over the world's tile set as their base, each segment in the
# colour of the category it reaches (tropical depression -1 light blue, storm
# 0 light cyan, hurricane 1 yellow, 2 brown, 3 light red, 4 red, 5 light
# magenta), its head in each step marked by a cross in the colour of that fix.  dorian.lbl holds the storm's name and
# category beside its latest fix, dorian/stepNN.lbl the same beside its head
# in step NN, and dorian.times the span of each step.  The list names the
# steps from its own folder, as ogr2glo writes every list:
#   orbview -base samples/world.tiles -gf samples/dorian.lst -msg samples/dorian.msg \
#     -lbl samples/dorian.lbl
#   orbview -base samples/world.tiles -gf samples/dorian.lst -times samples/dorian.times \
#     -lbl samples/dorian/step%02d.lbl
if [ -n "${DORIAN_CSV:-}" ]; then
  cp "$DORIAN_CSV" dorian.csv
else
  Rscript --vanilla -e '
    suppressMessages(library(dplyr))
    d <- as.data.frame(filter(storms, name == "Dorian", year == 2019))
    d$ISO_TIME <- sprintf("%04d-%02d-%02d %02d:00:00", as.integer(d$year), as.integer(d$month),
                          as.integer(d$day), as.integer(d$hour))
    d$category <- as.character(d$category)
    cols <- c("name", "ISO_TIME", "lat", "long", "status", "category", "wind", "pressure")
    write.csv(d[, cols], stdout(), row.names = FALSE, quote = FALSE)' > dorian.csv
fi
mkdir -p samples
"$gis" -o samples/dorian/ -time ISO_TIME -steps 64 -mode growing \
  -colour-field "category=-1:lightblue,0:lightcyan,1:yellow,2:brown,3:lightred,4:red,5:lightmagenta" \
  -label-field "{name} cat {category}" -label-height 200 -label-colour white \
  -caption "Hurricane Dorian, 2019" dorian.csv
rm -rf "$out/dorian"
mv samples/dorian "$out/dorian"
mv samples/dorian.lst samples/dorian.msg samples/dorian.lbl samples/dorian.times "$out/"
cp dorian.csv "$out/dorian.csv"
