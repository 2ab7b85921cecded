# Sourced by the orbview end-to-end scripts that drive its window: a scratch
# directory $work, the running orbview's $pid (killed if a script ends
# early) and its window $wid, fail (shows what orbview wrote to its error
# stream), launch and wait_exit.
set -euo pipefail
work=$(mktemp -d)
pid=
wid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

# launch COMMAND...: runs it in the background and waits for its window to
# show and settle.
launch() {
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1) \
    || fail "no orbview window appeared"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 1
}

# wait_exit WHAT: the program ends by itself within 5 s with status 0.
wait_exit() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "orbview still running after $1"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
}
