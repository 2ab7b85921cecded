#!/usr/bin/env bash
# A child that ends with status 5 (vgademo --exit 5, after one key) leaves
# vgasnap's status at 0, and the scratch file is gone.
# usage: vgasnap_exit.sh VGASNAP VGADEMO
set -euo pipefail
snap=$1
demo=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

cd "$work"
"$snap" "$demo" --exit 5 >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^vgasnap' | head -n 1) \
  || fail "no vgasnap window appeared"
[ -e "$work/\$\$\$VGA.TMP" ] || fail "no scratch file while the child runs"
# The child may end on the press, and the window with it, before xdotool
# sends the release: its complaint about the vanished window is no failure.
xdotool key --window "$wid" a 2>/dev/null || true
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "vgasnap's status is $status"
[ "$(cat "$work/out")" = "1E61" ] || fail "the demo printed '$(cat "$work/out")'"
[ ! -e "$work/\$\$\$VGA.TMP" ] || fail "the scratch file is left behind"
echo "vgasnap_exit: ok"
