#!/usr/bin/env bash
# A run that writes a set of files (ogr2glo's steps and their list, orbview's
# -png series) and cannot finish leaves the last good run's set as it was:
#   ogr2glo_rerun  a re-run whose third step cannot take its name (a file is
#                  bind-mounted on it: the rename fails): status 1, one message
#                  naming it, the earlier run's files unchanged, nothing else
#   series_rerun   the same for a -png series
#   signal         a -png series and a -gif at -scale 10 ended by SIGTERM,
#                  SIGHUP, SIGINT and SIGKILL while a picture is being written:
#                  the folder holds what it held before, nothing more
# The re-runs need root for the mount (77: skipped otherwise).
# usage: output_sets.sh CASE ORBVIEW OGR2GLO SOURCE_DIR
set -euo pipefail
case_name=$1
orb=$2
ogr=$3
src=$4
work=$(mktemp -d)
mounted=
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $case_name: $*" >&2
  cat "$work/err" >&2 2>/dev/null || true
  exit 1
}
mkdir "$work/run" "$work/before"
cd "$work/run"

# points NAME SHIFT: three timed points, moved SHIFT degrees east.
points() {
  local f=$1 s=$2
  printf '{"type": "FeatureCollection", "features": [\n' >"$f"
  for d in 1 2 3; do
    printf '{"type": "Feature", "properties": {"t": "2020-01-0%sT00:00:00"}, "geometry": {"type": "Point", "coordinates": [%s, %s]}}%s\n' \
      "$d" $((d * 10 + s)) $((d * 5)) "$([ "$d" -lt 3 ] && echo ,)" >>"$f"
  done
  printf ']}\n' >>"$f"
}

# rerun FIRST SECOND BLOCKED: runs FIRST (a command line), keeps what it
# wrote, mounts a file on BLOCKED, runs SECOND and checks what is left.
rerun() {
  [ "$(id -u)" -eq 0 ] || { echo "$case_name: needs root for the mount; skipped"; exit 77; }
  eval "$1" 2>"$work/err" || fail "the first run failed"
  cp -a . "$work/before/"
  printf 'in the way\n' >"$work/blocker"
  mount --bind "$work/blocker" "$3" || { echo "$case_name: no bind mount here; skipped"; exit 77; }
  mounted=$work/run/$3
  status=0
  eval "$2" 2>"$work/err" || status=$?
  umount "$mounted"
  mounted=
  [ "$status" -eq 1 ] || fail "the failed re-run's status is $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "$3.*busy" "$work/err" \
    || fail "the error stream is '$(cat "$work/err")'"
  diff -r "$work/before" . >/dev/null || fail "the earlier run's files changed: $(diff -rq "$work/before" . || true)"
}

# Process $1 holds a file of the folder open (a picture it writes).
writing() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF " -> $work/run/"; }
# Process $1 has SIGTERM blocked: it is putting its files in place.
placing() { (($(printf '%d' "0x$(awk '/^SigBlk/ {print $2}' "/proc/$1/status")") & (1 << 14))); }

case $case_name in
ogr2glo_rerun)
  points a.geojson 0
  points b.geojson 3
  rerun '"$ogr" -o run -time t -steps 5 a.geojson' '"$ogr" -o run -time t -steps 5 b.geojson' run02.glo
  ;;
series_rerun)
  # The list names its files from the top of the tree.
  rerun '(cd "$src" && "$orb" -png "$work/run/s%02d.png" -gf samples/track.lst)' \
    '(cd "$src" && "$orb" -png "$work/run/s%02d.png" -keys "PgUp" -gf samples/track.lst)' s02.png
  ;;
signal)
  printf 'old\n' >s00.png
  printf 'old\n' >t.gif
  cp -a . "$work/before/"
  # The default action for SIGINT too, which a shell's background job lacks.
  run_default() { exec /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$@"; }
  for sig in TERM HUP INT KILL; do
    for what in 's%02d.png' t.gif; do
      option=-png
      [ "$what" = t.gif ] && option=-gif
      # A run may finish before it is caught writing: then it is tried again.
      caught=
      for _ in $(seq 20); do
        rm -f ./*
        cp -a "$work/before/." .
        (cd "$src" && run_default "$orb" "$option" "$work/run/$what" -scale 10 -gf samples/track.lst) \
          2>"$work/err" &
        pid=$!
        # Stopped while it writes a picture, before it starts putting the
        # files in place: then the signal.
        while kill -0 "$pid" 2>/dev/null && ! writing "$pid"; do :; done
        if kill -STOP "$pid" 2>/dev/null; then
          if writing "$pid" && ! placing "$pid"; then
            kill -"$sig" "$pid"
            caught=1
          fi
          kill -CONT "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
        pid=
        [ -n "$caught" ] && break
      done
      [ -n "$caught" ] || fail "SIG$sig $what: never caught while writing"
      diff -r "$work/before" . >/dev/null || fail "SIG$sig $what: left $(ls -A | tr '\n' ' ')"
      echo "SIG$sig $what: ok"
    done
  done
  ;;
*)
  fail "no case $case_name"
  ;;
esac
echo "output_sets $case_name: ok"
