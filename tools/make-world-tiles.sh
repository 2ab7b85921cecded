#!/usr/bin/env bash
# A world tile set for orbview from GSHHG, through GMT's coast: the
# shorelines of land (level 1, light green) and of lakes (level 2, cyan), the
# national borders (light grey) and the major rivers (blue), with every point
# of the resolution that the record grid keeps.  GDAL reads gmt's text as its
# OGR/GMT format once the text carries that format's header; ogr2glo's -j
# rejoins the pieces GSHHG's bins cut the lines into, and -fill yes makes the
# shorelines that close rings of land (the lakes' rings holes in it).
#
# usage: tools/make-world-tiles.sh RESOLUTION PREFIX [OGR2GLO [MIN_AREA]]
#   RESOLUTION  c, l, i, h or f: crude to full (Debian: gmt and gmt-gshhg-low,
#               gmt-gshhg-high, gmt-gshhg-full for h and f)
#   PREFIX      writes PREFIX.tiles and its tiles in PREFIX/
#   OGR2GLO     the converter (default build/tools/ogr2glo)
#   MIN_AREA    no island or lake under this many square kilometres (default 0)
# e.g. tools/make-world-tiles.sh f world-full && orbview world-full.tiles
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
res=${1:?usage: make-world-tiles.sh RESOLUTION PREFIX [OGR2GLO [MIN_AREA]]}
prefix=${2:?usage: make-world-tiles.sh RESOLUTION PREFIX [OGR2GLO [MIN_AREA]]}
gis=$(realpath "${3:-$top/build/tools/ogr2glo}")
area=${4:-0}
# Debian's package of GSHHG at each resolution
case $res in
  c | l | i) shorelines=gmt-gshhg-low ;;
  h) shorelines=gmt-gshhg-high ;;
  f) shorelines=gmt-gshhg-full ;;
  *) echo "make-world-tiles: RESOLUTION is c, l, i, h or f, not $res" >&2; exit 2 ;;
esac
command -v gmt >/dev/null || { echo "make-world-tiles: gmt not found (apt-get install gmt $shorelines)" >&2; exit 1; }
[ -x "$gis" ] || { echo "make-world-tiles: no GIS converter at $gis (build the tools first)" >&2; exit 1; }
mkdir -p "$(dirname "$prefix")"
prefix=$(realpath -m "$prefix")
export LC_ALL=C

# gmt leaves its history and session files in the working folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ogr_gmt() { printf '# @VGMT1.0 @GLINESTRING\n# @Jp"+proj=longlat +datum=WGS84 +no_defs"\n# FEATURE_DATA\n'; cat; }
gmt_text() { gmt coast -Rd "-D$res" "$@" -M --GMT_HISTORY=false --FORMAT_FLOAT_OUT=%.12g | ogr_gmt; }
gmt_text "-A$area/1/1" -W > land.gmt
gmt_text "-A$area/2/2" -W > lakes.gmt
gmt_text -N1 > borders.gmt
gmt_text -I1 > rivers.gmt
"$gis" -tiles -j -o "$prefix" -fill yes -c lightgreen land.gmt -c cyan lakes.gmt \
  -fill auto -c lightgray borders.gmt -c blue rivers.gmt
