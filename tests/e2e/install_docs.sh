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

desktop="$bin/orbview.desktop"  # as the build configured it for its prefix
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
# The entry's command, run as a menu or a file manager runs it (%F: the files
# chosen, none from a menu), with an orbview that only says what it was given.
mkdir -p "$work/stub"
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$work/stub/orbview"
chmod +x "$work/stub/orbview"
entry_args() {
  python3 - "$desktop" "$@" <<'PY'
import sys
# The string's own escapes first (\\ a backslash), then the quoting: words
# apart at blanks, a double-quoted word's \", \`, \$ and \\ a character.
line = next(l for l in open(sys.argv[1]) if l.startswith("Exec="))[5:].rstrip("\n")
line = line.replace("\\\\", "\\")
words, word, quoted, i = [], None, False, 0
while i < len(line):
    c = line[i]
    if quoted and c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
        word += line[i + 1]
        i += 1
    elif c == '"':
        quoted = not quoted
        word = word or ""
    elif c == " " and not quoted:
        if word is not None:
            words.append(word)
        word = None
    else:
        word = (word or "") + c
    i += 1
if word is not None:
    words.append(word)
out = []
for w in words:
    out.extend(sys.argv[2:] if w == "%F" else [w])
print("\0".join(out), end="")
PY
}
run_entry() { entry_args "$@" | PATH="$work/stub:$PATH" xargs -0 env; }
samples=$(sed -n 's/^Exec=.*-lbl \([^ ]*\)\/cities.lbl.*/\1/p' "$desktop")
got=$(run_entry | tr '\n' ' ')
case $got in
  "-m native "*"-lbl $samples/cities.lbl $samples/world.tiles ") ;;
  *) fail "the entry with no file runs orbview $got, not the bundled world" ;;
esac
got=$(run_entry "/tmp/my data.glo" | tr '\n' ' ')
case $got in
  "-m native "*"-declutter /tmp/my data.glo ") ;;
  *) fail "the entry with a file runs orbview $got" ;;
esac
mkdir -p "$work/xdg/mime/packages"
cp "$src/data/orbview.xml" "$work/xdg/mime/packages/"
update-mime-database "$work/xdg/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
# Copies under names that say nothing, so that only the magic can tell.
cp "$src/samples/world.glo" "$work/a.dat"
cp "$src/samples/cities.lbl" "$work/b.dat"
cp "$src/samples/world.tiles" "$work/c.dat"
for c in "a.dat application/x-orbview-globe" "b.dat application/x-orbview-labels" \
  "c.dat application/x-orbview-tiles"; do
  set -- $c
  got=$(XDG_DATA_HOME="$work/xdg" XDG_DATA_DIRS="$work/xdg:/usr/share" xdg-mime query filetype "$work/$1")
  [ "$got" = "$2" ] || fail "xdg-mime says $1 is \"$got\", not $2"
done
echo "install_docs: ok"
