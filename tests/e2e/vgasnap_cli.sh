#!/usr/bin/env bash
# vgasnap's command line without a display: the usage line, a child that is
# not found, and a child found along PATH that runs without the window; and
# vgademo started on its own, which sends the user to vgasnap.
# Each case in a fresh directory, which must be empty afterwards.
# usage: vgasnap_cli.sh VGASNAP VGADEMO
set -euo pipefail
snap=$1
demo=$2
unset DISPLAY WAYLAND_DISPLAY
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run_in NAME PROGRAM ARGS...: runs PROGRAM in $top/NAME; sets status, out, err.
run_in() {
  local d="$top/$1"
  shift
  mkdir "$d"
  status=0
  (cd "$d" && "$@" >"$top/out" 2>"$top/err") || status=$?
  out=$(cat "$top/out")
  err=$(cat "$top/err")
  [ -z "$(ls -A "$d")" ] || fail "files left behind: $(ls -A "$d")"
}
# run NAME ARGS...: runs vgasnap in $top/NAME.
run() {
  local name=$1
  shift
  run_in "$name" "$snap" "$@"
}

run usage
[ "$status" -eq 1 ] || fail "usage: status $status"
[ "$out" = "Usage: vgasnap  program [arguments...]" ] || fail "usage: out '$out'"
[ -z "$err" ] || fail "usage: err '$err'"

run missing no-such-child-program
[ "$status" -eq 1 ] || fail "missing: status $status"
[ "$err" = "vgasnap: No such file or directory" ] || fail "missing: err '$err'"
[ -z "$out" ] || fail "missing: out '$out'"

run nodisplay sh -c exit
[ "$status" -eq 0 ] || fail "no display: status $status"
[ -z "$out$err" ] || fail "no display: output '$out' '$err'"

run_in demo "$demo"
[ "$status" -eq 1 ] || fail "demo alone: status $status"
case "$err" in *"run it under vgasnap"*) ;; *) fail "demo alone: err '$err'" ;; esac
[ -z "$out" ] || fail "demo alone: out '$out'"

echo "vgasnap_cli: ok"
