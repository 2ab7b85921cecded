#!/usr/bin/env bash
# --help and --version as the only argument, next to the command lines whose
# meaning must not change: a table of command line, status, and the start of
# standard output or of the error stream.  No display: nothing here may open one.
# usage: install_info.sh BUILD_DIR VERSION
set -uo pipefail
bin=$1
version=$2
fail() { echo "install_info: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

# command | status | stream | what that stream starts with
while IFS='|' read -r cmd status stream expect; do
  [ -n "$cmd" ] || continue
  eval "$bin/$cmd" >out 2>err </dev/null
  got=$?
  [ "$got" = "$status" ] || fail "$cmd: status $got, not $status ($(head -c 200 err))"
  first=$(head -n 1 "$stream")
  case $first in "$expect"*) ;; *) fail "$cmd: $stream begins \"$first\", not \"$expect\"" ;; esac
  if [ "$status" = 0 ]; then [ ! -s err ] || fail "$cmd wrote to the error stream: $(cat err)"; fi
done <<TABLE
orbview --help|0|out|usage: orbview [options] FILE...
orbview --version|0|out|orbview $version
vgasnap --help|0|out|usage: vgasnap PROGRAM [ARGUMENTS...]
vgasnap --version|0|out|vgasnap $version
orbview|1|err|ID: \$Id: orbview 1.7 92/09/28 23:13:58 zarvek Exp \$
orbview -m VGA|1|err|Bad gmode argument VGA
orbview --help world|1|err|Error initializing graphics
orbview --Help|1|err|Error initializing graphics
vgasnap|1|out|Usage: vgasnap  program [arguments...]
tools/coast2glo --help|0|out|usage: coast2glo
tools/csv2lbl --help|0|out|usage: csv2lbl
TABLE
grep -q '^  PgUp, PgDn' <("$bin/orbview" --help) || fail "orbview --help lists no keys"
echo "install_info: ok"
