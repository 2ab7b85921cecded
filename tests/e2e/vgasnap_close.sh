#!/usr/bin/env bash
# Closing vgasnap's window asks the child to end (SIGTERM); a child that
# ignores that is ended by the second close (SIGKILL).  Either way vgasnap
# ends with status 0 and leaves no scratch file.  The children are small
# Python programs that say when they are ready and when SIGTERM came.
# usage: vgasnap_close.sh VGASNAP
snap=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/vgasnap_lib.sh"
close_window() { /usr/bin/python3 "$here/vgasnap_wm_close.py" "$wid" || fail "could not send the close"; }

# child NAME ON_TERM: a child that prints "ready", and "TERM" on SIGTERM,
# after which it runs ON_TERM ("sys.exit(3)" or "pass").
child() {
  cat >"$work/$1" <<PY
#!/usr/bin/python3
import signal, sys, time
def on_term(signum, frame):
    print("TERM", flush=True)
    $2
signal.signal(signal.SIGTERM, on_term)
print("ready", flush=True)
while True:
    time.sleep(0.05)
PY
  chmod +x "$work/$1"
}

# start NAME: runs vgasnap with that child and finds its window.
start() {
  : >"$work/out"
  "$snap" "./$1" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^vgasnap' | head -n 1) \
    || fail "$1: no vgasnap window appeared"
  wait_for printed ready || fail "$1: the child did not start"
}

# finish NAME: vgasnap has ended with status 0 and no scratch file.
finish() {
  wait_for ended || fail "$1: vgasnap still running"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$1: vgasnap's status is $status"
  [ ! -e "$work/\$\$\$VGA.TMP" ] || fail "$1: the scratch file is left behind"
}

cd "$work"
child polite "sys.exit(3)"
child stubborn "pass"

start polite
close_window
wait_for printed TERM || fail "polite: no SIGTERM on the first close"
finish polite

start stubborn
close_window
wait_for printed TERM || fail "stubborn: no SIGTERM on the first close"
sleep 1
ended && fail "stubborn: one close ended the child"
close_window
finish stubborn
[ "$(grep -c TERM "$work/out")" -eq 1 ] || fail "stubborn: the second close sent SIGTERM again"

echo "vgasnap_close: ok"
