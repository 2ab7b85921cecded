#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts every file where it belongs.
# usage: install_layout.sh BUILD_DIR
set -uo pipefail
bin=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install_layout: $*" >&2; exit 1; }
cmake --install "$bin" --prefix "$stage" >"$stage.log" 2>&1 || { cat "$stage.log" >&2; rm -f "$stage.log"; fail "cmake --install failed"; }
rm -f "$stage.log"

# path | what it must be (x: an executable file, f: a file)
while IFS='|' read -r path kind; do
  [ -n "$path" ] || continue
  case $kind in
    x) [ -f "$stage/$path" ] && [ -x "$stage/$path" ] || fail "$path is not an installed program" ;;
    f) [ -s "$stage/$path" ] || fail "$path is missing or empty" ;;
  esac
done <<TABLE
bin/orbview|x
bin/vgasnap|x
bin/vgademo|x
bin/coast2glo|x
bin/csv2lbl|x
share/orbview/samples/world.glo|f
share/orbview/samples/britain.glo|f
share/orbview/samples/cities.lbl|f
share/orbview/samples/track.lst|f
share/orbview/samples/track.msg|f
share/orbview/samples/track/step00.glo|f
share/orbview/samples/track/step11.glo|f
share/orbview/samples/world.tiles|f
share/orbview/samples/world/14-15/0.glo|f
share/man/man1/orbview.1|f
share/man/man1/vgasnap.1|f
share/man/man1/vgademo.1|f
share/man/man1/coast2glo.1|f
share/man/man1/csv2lbl.1|f
share/man/man5/orbview-tiles.5|f
share/doc/orbview/GPL-3.txt|f
share/doc/orbview/LGPL-3.txt|f
share/doc/orbview/samples.md|f
share/doc/orbview/stroke_font.LICENSE|f
share/applications/orbview.desktop|f
share/mime/packages/orbview.xml|f
share/icons/hicolor/scalable/apps/orbview.svg|f
TABLE
if [ -x "$bin/tools/ogr2glo" ]; then
  [ -x "$stage/bin/ogr2glo" ] && [ -s "$stage/share/man/man1/ogr2glo.1" ] || fail "ogr2glo or its page is not installed"
fi
# Every program installed has its manual page.
for p in "$stage"/bin/*; do
  [ -s "$stage/share/man/man1/$(basename "$p").1" ] || fail "$(basename "$p") has no manual page"
done
# Nothing of the tests, the benchmarks or the build helpers.
extra=$(cd "$stage/bin" && ls | grep -v -x -e orbview -e vgasnap -e vgademo -e coast2glo -e csv2lbl -e ogr2glo)
[ -z "$extra" ] || fail "unexpected programs installed: $extra"
echo "install_layout: ok"
