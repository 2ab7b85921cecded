#!/usr/bin/env bash
# A child that ends with status 5 (vgademo --exit 5, after one key) leaves
# vgasnap's status at 0, and the scratch file is never left on disk.
# usage: vgasnap_exit.sh VGASNAP VGADEMO
snap=$1
demo=$2
. "$(dirname "$0")/vgasnap_lib.sh"
cd "$work"
"$snap" "$demo" --exit 5 >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^vgasnap' | head -n 1) \
  || fail "no vgasnap window appeared"
[ ! -e "$work/\$\$\$VGA.TMP" ] || fail "the scratch file is left on disk while the child runs"
# The child may end on the press, and the window with it, before xdotool
# sends the release: its complaint about the vanished window is no failure.
xdotool key --window "$wid" a 2>/dev/null || true
wait_for ended || fail "vgasnap still running after the child's key"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "vgasnap's status is $status"
[ "$(cat "$work/out")" = "1E61" ] || fail "the demo printed '$(cat "$work/out")'"
[ ! -e "$work/\$\$\$VGA.TMP" ] || fail "the scratch file is left behind"
echo "vgasnap_exit: ok"
