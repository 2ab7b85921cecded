#!/usr/bin/env bash
# tools/make-world-tiles.sh on a machine without GMT names the packages that
# the resolution asked for needs, and refuses a resolution it does not know.
# The script runs with a PATH that holds only what it uses before it looks
# for gmt.
# usage: world_tiles_messages.sh SOURCE_DIR
set -uo pipefail
top=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for t in dirname realpath; do ln -s "$(command -v "$t")" "$bin/$t"; done
bash=$(command -v bash)
status=0
# resolution | exit status | what the error stream says
while IFS='|' read -r res want said; do
  [ -n "$res" ] || continue
  got=0
  err=$(PATH=$bin "$bash" "$top/tools/make-world-tiles.sh" "$res" "$bin/world" 2>&1 >/dev/null) || got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$said" <<<"$err"; then
    echo "FAIL: $res: status $got (want $want), said: $err (want: $said)" >&2
    status=1
  fi
done <<TABLE
c|1|gmt not found (apt-get install gmt gmt-gshhg-low)
i|1|gmt not found (apt-get install gmt gmt-gshhg-low)
h|1|gmt not found (apt-get install gmt gmt-gshhg-high)
f|1|gmt not found (apt-get install gmt gmt-gshhg-full)
x|2|RESOLUTION is c, l, i, h or f, not x
TABLE
exit $status
