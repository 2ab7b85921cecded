# Sourced by the orbview end-to-end scripts that drive its window: a scratch
# directory $work, the running orbview's $pid (killed if a script ends
# early) and its window $wid, fail (shows what orbview wrote to its error
# stream), launch, shot, changed_shot, facts, until_true, type_each and wait_exit.  Nothing here
# waits for the clock: each step waits for what the program shows, with a
# generous overall time-out (tests/e2e/shot_wait.py).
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

shot_wait() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/shot_wait.py" "$@"; }

# launch COMMAND...: runs it in the background and waits for its window to
# show the globe and settle.
launch() {
  "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^orbview' | head -n 1) \
    || fail "no orbview window appeared"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  shot_wait settled "$wid" "$work/launched.png" rim || fail "the globe did not appear"
}

# shot NAME: $work/NAME.png, the window once its picture has settled.
shot() { shot_wait settled "$wid" "$work/$1.png" || fail "screenshot $1: no settled picture"; }

# changed_shot NAME REF L T R B: $work/NAME.png, once the region (window
# pixels, inclusive) differs from that of $work/REF.png and the picture has
# settled.
changed_shot() {
  shot_wait changed "$wid" "$work/$1.png" "$work/$2.png" "${@:3:4}" \
    || fail "screenshot $1: nothing changed from $2 in ${*:3:4}"
}

# facts NAME: a screenshot and its facts as shell variables.
facts() {
  import -window "$wid" "$work/$1.png" 2>/dev/null || return 1
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/window_facts.py" "$work/$1.png" >"$work/$1.facts" || return 1
  . "$work/$1.facts"
}
# until_true WHAT TEST...: runs TEST (after a fresh screenshot) until it holds, 30 s at most
# (a poll for the effect, not a wait for the clock).
until_true() {
  local what=$1
  shift
  for _ in $(seq 150); do
    facts now && eval "$*" && return 0
    sleep 0.2
  done
  fail "$what (last: $(tr '\n' ' ' <"$work/now.facts"))"
}

# type_each COUNT L T R B COMMAND...: runs COMMAND (one key or pointer move)
# COUNT times, each time waiting for its effect in the region.
type_each() {
  shot_wait keys "$wid" "$@" || fail "$(echo "${@:6}") did not act $1 times"
}

# wait_exit WHAT: the program ends by itself within 60 s with status 0.
wait_exit() {
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "orbview still running after $1"
  # A key that ended the program may have closed the window before xdotool
  # let it go; the server would hold it down for the next program.
  xdotool keyup Escape 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
}
