#!/usr/bin/env bash
# What a program's output name holds decides how its file is written, the
# same for orbview's -png and -gif and the three converters:
#   nothing       the file is made
#   regular       the file is replaced
#   symlink       the link stays and the file it names (in another folder)
#                 is replaced
#   dangling      the link stays and the file it names is made
#   fifo          written into directly (a reader gets the bytes), stays a FIFO
#   device        a character device made with mknod in the scratch folder (a
#                 /dev/null of its own) is written directly and stays one;
#                 root only, else the row says why it is skipped
#   stdout        standard output on a pipe, through a link to /proc/self/fd/1
#                 as /dev/stdout is (and orbview's "-"): the bytes arrive
#   planted       (converters) a planted OUT.part link: its victim untouched
#   long          a name of 255 characters
# Every row: status 0, no message, nothing else left in the folders, and the
# bytes those of the file written to a new name.
# usage: output_names.sh KIND PROGRAM SOURCE_DIR
#   KIND: png gif csv2lbl coast2glo ogr2glo
set -euo pipefail
kind=$1
prog=$2
src=$3
work=$(mktemp -d)
reader=
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $kind: $*" >&2
  cat "$work/err" >&2 2>/dev/null || true
  exit 1
}
cd "$work"
printf '0 0\n10 10\n20 5\n>\n-40 30\n-30 35\n' >coast.txt
cat >line.geojson <<'JSON'
{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
 "geometry": {"type": "LineString", "coordinates": [[0, 0], [10, 10], [20, 5]]}}]}
JSON
case $kind in
png | gif) ext=$kind ;;
csv2lbl) ext=lbl ;;
*) ext=glo ;;
esac

# write NAME: the program writes its output to NAME.
write() {
  case $kind in
  png) "$prog" -png "$1" "$src/samples/world" ;;
  gif) "$prog" -gif "$1" "$src/samples/world" ;;
  csv2lbl) "$prog" -o "$1" "$src/samples/cities.csv" ;;
  coast2glo) "$prog" -o "$1" "$work/coast.txt" ;;
  ogr2glo) "$prog" -o "${1%.glo}" "$work/line.geojson" ;;
  esac
}

mkdir run
cd run
write "$work/want.$ext" 2>"$work/err" || fail "the plain run failed"
[ -s "$work/want.$ext" ] || fail "the plain run wrote nothing"

# ran ROW STATUS: status 0 and no message; held ROW: the folder holds only
# $keep.
ran() {
  [ "$2" -eq 0 ] || fail "$1: status $2"
  [ ! -s "$work/err" ] || fail "$1: messages"
}
held() {
  left=$(find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "$keep" ] || fail "$1: the folder holds '$left', expected '$keep'"
}
same() { cmp -s "$1" "$work/want.$ext" || fail "$2: $1 is not the file written"; }

# case | set-up | what the folder then holds (sorted) | checks afterwards
rows() {
  cat <<ROWS
nothing|:|./out.$ext |same out.$ext nothing
regular|printf old >out.$ext|./out.$ext |same out.$ext regular
symlink|mkdir sub; printf old >sub/real.$ext; ln -s sub/real.$ext out.$ext|./out.$ext ./sub ./sub/real.$ext |[ -L out.$ext ] && [ "\$(readlink out.$ext)" = sub/real.$ext ] || fail "symlink: the link is gone"; same sub/real.$ext symlink
dangling|mkdir sub; ln -s sub/new.$ext out.$ext|./out.$ext ./sub ./sub/new.$ext |[ -L out.$ext ] || fail "dangling: the link is gone"; same sub/new.$ext dangling
fifo|mkfifo out.$ext; cat out.$ext >"$work/got" & reader=\$!|./out.$ext |[ -p out.$ext ] || fail "fifo: no longer a FIFO"; wait "\$reader"; reader=; same "$work/got" fifo
device|mknod out.$ext c 1 3|./out.$ext |[ -c out.$ext ] || fail "device: no longer a character device"
long|long=\$(printf 'n%.0s' {1..251}).$ext|./\$long |same "\$long" long
ROWS
  case $kind in
  csv2lbl | coast2glo | ogr2glo)
    echo "planted|printf victim >\"$work/victim\"; ln -s \"$work/victim\" out.$ext.part|./out.$ext ./out.$ext.part |[ \"\$(cat \"$work/victim\")\" = victim ] || fail \"planted: the victim was written\"; same out.$ext planted"
    ;;
  esac
}

while IFS='|' read -r row setup keep after; do
  rm -rf ./* ./.[!.]* 2>/dev/null || true
  if [ "$row" = device ] && [ "$(id -u)" -ne 0 ]; then
    echo "row device skipped: mknod needs root"
    continue
  fi
  eval "$setup"
  keep=$(eval "echo \"$keep\"")
  name=out.$ext
  [ "$row" = long ] && name=$long
  status=0
  write "$name" 2>"$work/err" || status=$?
  ran "$row" "$status"
  eval "$after"
  held "$row"
  echo "row ok: $row"
done < <(rows)

# Standard output on a pipe: through a link of the scratch folder made as
# /dev/stdout is (so that a build that replaced it would harm only the
# scratch folder), and as "-" for orbview.
rm -rf ./*
ln -s /proc/self/fd/1 out.$ext
names=(out.$ext)
case $kind in png | gif) names+=(-) ;; esac
for name in "${names[@]}"; do
  status=0
  write "$name" 2>"$work/err" | cat >"$work/got" || status=$?
  ran "stdout $name" "$status"
  same "$work/got" "stdout $name"
  [ "$(find . -mindepth 1)" = ./out.$ext ] && [ -L out.$ext ] || fail "stdout $name: the folder holds $(ls -A)"
  echo "row ok: stdout $name"
done
echo "output_names $kind: ok"
