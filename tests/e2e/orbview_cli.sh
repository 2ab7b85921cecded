#!/usr/bin/env bash
# Runs the real orbview binary on one command-line case in a fresh temporary
# directory and checks what it writes on the error stream and its exit status.
# Cases that fail only after graphics have started need an X server: CTest
# runs those under tests/xvfb-run.sh.
# usage: orbview_cli.sh ORBVIEW CASE
set -uo pipefail
orb=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL ($case_name): $*" >&2
  echo "--- stderr:" >&2
  cat err >&2
  exit 1
}

# A good data file of two records: the magic "gl" LF ^Z, count 2, 16 bytes.
good_glo() {
  printf 'gl\n\032\002\000' >"$1"
  printf '\000\000\111\067\000\040\016\037' >>"$1"
  printf '\000\000\111\067\000\040\016\037' >>"$1"
}

# Runs orbview with the arguments, timing out (status 124) should it ever
# wait in its view loop instead of failing.
run() {
  status=0
  timeout 60 "$orb" "$@" >out 2>err || status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_stderr() {
  printf '%s' "$1" >want
  cmp -s want err || fail "stderr differs from: $(cat -A want)"
}

case "$case_name" in
  no_arguments)
    run
    expect_status 1
    expect_stderr 'ID: $Id: orbview 1.7 92/09/28 23:13:58 zarvek Exp $
'
    ;;
  bad_gmode)
    run -m VGA coast
    expect_status 1
    expect_stderr 'Bad gmode argument VGA
'
    ;;
  missing_value)
    run coast -alt
    expect_status 1
    expect_stderr 'Missing value for -alt
'
    ;;
  missing_list_file)
    run -gf steps.lst
    expect_status 1
    expect_stderr 'steps.lst: No such file or directory
'
    ;;
  too_many_names)
    seq -f 'n%g' 1 60 >steps.lst
    run -gf steps.lst a b c d e
    expect_status 1
    expect_stderr 'Too many filenames: e
'
    ;;
  missing_data_file)
    good_glo first.glo
    run first coast.dat
    expect_status 1
    expect_stderr 'coast.glo: No such file or directory
'
    ;;
  bad_data_file)
    # A text-mode copy: the line feed of the magic became CR LF.
    printf 'gl\r\n\032\002\000' >bad.glo
    run bad.dat
    expect_status 1
    grep -qx 'll_read_binary_file: bad or missing header: .\+' err || fail "no bad-header report"
    [ "$(wc -l <err)" -eq 1 ] || fail "more than the one report"
    ;;
  data_file_too_large)
    printf 'gl\n\032\040\003' >big.glo  # 800 records
    head -c 6400 /dev/zero >>big.glo
    run big
    expect_status 1
    expect_stderr 'll_read_binary_file: data file too large
'
    ;;
  data_file_short)
    good_glo short.glo
    truncate -s -1 short.glo
    run short
    expect_status 1
    expect_stderr 'll_read_binary_file: premature EOF
'
    ;;
  no_display)
    good_glo coast.glo
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$orb" coast >out 2>err || status=$?
    expect_status 1
    grep -q '^Error initializing graphics: .' err || fail "no graphics error report"
    [ "$(wc -l <err)" -eq 1 ] || fail "more than the one report"
    ;;
  *)
    echo "orbview_cli.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "orbview_cli $case_name: ok"
