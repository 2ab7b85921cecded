#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree, unpacks it into a scratch
# root (dpkg -x), and runs what it installed: orbview --version, and orbview
# on the installed samples through the window's picture check (in the X
# server that DISPLAY names).
# usage: install_package.sh SOURCE_DIR VERSION
set -uo pipefail
src=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_package: $*" >&2; exit 1; }

mkdir "$work/src"
tar -C "$src" --exclude='./build*' --exclude=./.git --exclude=./debian/orbview \
    --exclude=./obj-* -cf - . | tar -C "$work/src" -xf -
(cd "$work/src" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$work/build.log" 2>&1 \
  || { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
deb=$work/orbview_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || { ls "$work" >&2; fail "no $(basename "$deb")"; }

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
  if grep -q '^E:' "$work/lintian"; then cat "$work/lintian" >&2; fail "lintian reports errors"; fi
fi

dpkg -x "$deb" "$work/root"
root=$work/root
got=$("$root/usr/bin/orbview" --version) || fail "installed orbview --version failed"
[ "$got" = "orbview $version" ] || fail "installed orbview --version says \"$got\""
[ -s "$root/usr/share/man/man1/orbview.1.gz" ] || fail "no compressed manual page"
[ -s "$root/usr/share/orbview/samples/world.glo" ] || fail "no installed samples"
"$here/orbview_screen.sh" "$root/usr/bin/orbview" "$root/usr/share/orbview" \
  || fail "the installed orbview does not show the installed samples"
echo "install_package: ok"
