#!/usr/bin/env bash
# The import of GSHHG's full-resolution shorelines (land and lakes, about ten
# million points) as a tile set: gmt coast writes them, ogr2ogr makes a
# GeoJSON of them, and `ogr2glo -tiles -j -fill yes` of that file is timed
# beside GDAL's own reading of the same file (`ogrinfo -al -so`, the floor,
# the median of three runs in the same run), with its peak resident memory.
# Skipped, with the reason, where gmt-gshhg-full is not installed.
# usage: bench/tiles_import.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
gis=$build/tools/ogr2glo
skip() { echo "TABLE|ogr2glo -tiles of GSHHG full|skipped|-|-|$1"; exit 0; }
[ -x "$gis" ] || skip "no $gis (build the tools)"
command -v gmt >/dev/null || skip "gmt is not installed (apt-get install gmt gmt-gshhg-full)"
command -v ogr2ogr >/dev/null && command -v ogrinfo >/dev/null || skip "gdal-bin is not installed"
[ -e /usr/share/gmt-gshhg/binned_GSHHS_f.nc ] || skip "gmt-gshhg-full is not installed"
work=$build/bench/gshhg-full
mkdir -p "$work"
cd "$work"
if [ ! -s full.geojson ]; then
  { printf '# @VGMT1.0 @GLINESTRING\n# @Jp"+proj=longlat +datum=WGS84 +no_defs"\n# FEATURE_DATA\n'
    gmt coast -Rd -Df -A0/1/2 -W -M --GMT_HISTORY=false --FORMAT_FLOAT_OUT=%.10g; } > full.gmt
  ogr2ogr -f GeoJSON full.geojson.part full.gmt
  mv full.geojson.part full.geojson
  rm -f full.gmt gmt.history
fi

seconds() { # COMMAND...: its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
floor=$(median3 "$(seconds ogrinfo -al -so full.geojson)" "$(seconds ogrinfo -al -so full.geojson)" \
  "$(seconds ogrinfo -al -so full.geojson)")
rm -rf import import.tiles
/usr/bin/time -f "%e %M" -o time.txt "$gis" -tiles -j -fill yes -o import full.geojson > summary.txt 2> err.txt ||
  { cat err.txt >&2; exit 1; }
read -r wall rss < time.txt
echo "tiles_import: $(cat summary.txt)" >&2
echo "tiles_import: ogrinfo $floor s, ogr2glo -tiles $wall s, peak $rss KB" >&2
awk -v o="$wall" -v b="$floor" 'BEGIN { printf "TABLE|ogr2glo -tiles of GSHHG full (GeoJSON)|%.2f s|%.2f s|%.2f|<= 2 x floor\n", o, b, (b > 0 ? o / b : 0) }'
awk -v k="$rss" 'BEGIN { printf "TABLE|ogr2glo -tiles of GSHHG full, peak memory|%.0f MB|-|-|< 2048 MB\n", k / 1024 }'
rm -rf import import.tiles
