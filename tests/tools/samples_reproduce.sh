#!/usr/bin/env bash
# Regenerates the samples into a scratch folder and compares them byte for
# byte with the committed ones.  Skipped (status 77) without the GMT and GSHHG
# versions the samples were made with; the city labels are compared only with
# the tzdata release they were made from, the storm table only with the dplyr
# it was read from.
set -euo pipefail
conv=$1 top=$2 scratch=$3
command -v gmt >/dev/null || { echo "no gmt: skipped"; exit 77; }
[ "$(gmt --version)" = "6.4.0" ] || { echo "gmt $(gmt --version), not 6.4.0: skipped"; exit 77; }
info=$(cd "$(mktemp -d)" && gmt coast -R0/1/0/1 -Dc -W -M -Vi --GMT_HISTORY=false 2>&1 >/dev/null || true)
grep -q "GSHHG version 2.3.7" <<<"$info" || { echo "not GSHHG 2.3.7: skipped"; exit 77; }
rm -rf "$scratch"
# the storm table is asked of R only where the dplyr it was read from is
# installed; elsewhere the committed table is converted again
dplyr=$(Rscript -e 'cat(as.character(packageVersion("dplyr")))' 2>/dev/null || true)
if [ "$dplyr" != "1.0.10" ]; then
  echo "dplyr ${dplyr:-not installed}, not 1.0.10: dorian.csv taken as committed"
  export DORIAN_CSV=$top/samples/dorian.csv
fi
bash "$top/tools/make-samples.sh" "$conv" "$scratch"
# the city labels come from tzdata's zone table; another release gives others
tz=$(sed -n '1s/^# version //p' /usr/share/zoneinfo/tzdata.zi 2>/dev/null || true)
skip=
if ! head -1 "$top/samples/cities.csv" | grep -q "from tzdata ${tz:-none} "; then
  echo "tzdata ${tz:-unknown}, not the release samples/cities.csv names: cities.* not compared"
  skip=cities
fi
status=0
for f in $(cd "$scratch" && find . -type f | sort); do
  case $f in ./cities.*) [ -n "$skip" ] && continue ;; esac
  cmp "$scratch/$f" "$top/samples/$f" || status=1
done
exit $status
