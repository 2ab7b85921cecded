#!/usr/bin/env bash
# The manual pages and the desktop files: every page renders without a
# warning, lists exactly the options its program's --help lists (and orbview
# takes every one of its value options as an option), the desktop entry
# validates, and the file types name the samples by their magic.
# usage: install_docs.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
bin=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_docs: $*" >&2; exit 1; }

for page in "$src"/man/*.1; do
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc: $lint"
  warn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warn" ] || fail "man -l $page: $warn"
  for s in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^\.SH \"*$s" "$page" || fail "$page has no $s section"
  done
done
for page in "$src"/man/*.5; do
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc: $lint"
  warn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warn" ] || fail "man -l $page: $warn"
  for s in NAME DESCRIPTION "SEE ALSO"; do
    grep -q "^\.SH \"*$s" "$page" || fail "$page has no $s section"
  done
done
grep -q '^\.SH KEYS' "$src/man/orbview.1" || fail "orbview.1 has no KEYS section"

while read -r page program; do
  "$here/man_options.py" "$src/man/$page" "$bin/$program" || fail "$page and $program --help differ"
done <<LIST
orbview.1 orbview
vgasnap.1 vgasnap
coast2glo.1 tools/coast2glo
csv2lbl.1 tools/csv2lbl
LIST
[ ! -x "$bin/tools/ogr2glo" ] || "$here/man_options.py" "$src/man/ogr2glo.1" "$bin/tools/ogr2glo" \
  || fail "ogr2glo.1 and ogr2glo --help differ"

# orbview takes each value option of its page as an option: alone at the end
# of the line it wants its value instead of naming a data file.
for opt in $("$here/man_options.py" "$src/man/orbview.1" "$bin/orbview"); do
  case $opt in --* | -tty | -declutter) continue ;; esac  # these take no value
  err=$(env -u DISPLAY "$bin/orbview" "$opt" 2>&1 >/dev/null)
  [ "$err" = "Missing value for $opt" ] || fail "orbview $opt: \"$err\""
done

desktop-file-validate "$src/data/orbview.desktop" || fail "desktop entry does not validate"
mkdir -p "$work/xdg/mime/packages"
cp "$src/data/orbview.xml" "$work/xdg/mime/packages/"
update-mime-database "$work/xdg/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
# Copies under names that say nothing, so that only the magic can tell.
cp "$src/samples/world.glo" "$work/a.dat"
cp "$src/samples/cities.lbl" "$work/b.dat"
for c in "a.dat application/x-orbview-globe" "b.dat application/x-orbview-labels"; do
  set -- $c
  got=$(XDG_DATA_HOME="$work/xdg" XDG_DATA_DIRS="$work/xdg:/usr/share" xdg-mime query filetype "$work/$1")
  [ "$got" = "$2" ] || fail "xdg-mime says $1 is \"$got\", not $2"
done
echo "install_docs: ok"
