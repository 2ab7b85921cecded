# Sourced by the terminal tests: runs a program on a terminal of its own, a
# pane of a private tmux server, and looks at that terminal from outside.
#
#   tty_start NAME COMMAND [ARGS...]  run COMMAND in a new pane; the pane's shell
#                                     keeps the terminal's settings before and
#                                     after it and its exit status
#   tty_keys NAME KEY...              type keys (tmux key names: Up, C-c, M-t, Escape)
#   tty_pid NAME                      the command's process id
#   tty_is_raw NAME                   the terminal is in raw mode now
#   tty_ended NAME                    the command has ended
#   tty_status NAME                   its exit status (128 + n: ended by signal n)
#   tty_restored NAME                 the settings after are exactly those before
#   tty_file NAME SUFFIX              a scratch file of this run
#   tty_wait_for COMMAND...           waits up to 60 s for a condition
#   tty_fail NAME MESSAGE             reports, shows what is known, ends with 1
set -euo pipefail
tty_work=$(mktemp -d)
# tmux needs a terminal type to start its server, even without a client.
export TERM=${TERM:-xterm}
[ "$TERM" = dumb ] && export TERM=xterm
tty_tmux() { tmux -S "$tty_work/tmux.sock" -f /dev/null "$@"; }
tty_cleanup() {
  tty_tmux kill-server 2>/dev/null || true
  rm -rf "$tty_work"
}
trap tty_cleanup EXIT

tty_file() { echo "$tty_work/$1.$2"; }

tty_start() {
  local name=$1
  shift
  local base="$tty_work/$name"
  # The shell waits for the go file until the pane's terminal and its own pid
  # are known; the status file is written last, so that once it exists the
  # settings after are there too.
  tty_tmux new-session -d -s "$name" -x 100 -y 30 \
    sh -c 'while [ ! -f "$0.go" ]; do sleep 0.05; done
      stty -g >"$0.before"; "$@"; s=$?; stty -g >"$0.after"; echo $s >"$0.tmp"; mv "$0.tmp" "$0.status"' \
    "$base" "$@"
  tty_tmux display -p -t "$name" '#{pane_tty}' >"$base.tty"
  tty_tmux display -p -t "$name" '#{pane_pid}' >"$base.shell"
  touch "$base.go"
  tty_wait_for test -s "$base.before" || tty_fail "$name" "the pane's shell did not start"
}

tty_keys() {
  local name=$1
  shift
  tty_tmux send-keys -t "$name" "$@"
}

tty_pid() {
  local pid
  pid=$(ps -o pid= --ppid "$(cat "$tty_work/$1.shell")" | head -n 1 | tr -d ' ')
  [ -n "$pid" ] || return 1
  echo "$pid"
}

tty_settings_now() { stty -a -F "$(cat "$tty_work/$1.tty")"; }

tty_is_raw() {
  local now
  now=" $(tty_settings_now "$1" | tr '\n;' '  ') "
  local flag
  for flag in -icanon -echo -isig -iexten -ixon -icrnl opost; do
    case "$now" in *" $flag "*) ;; *) return 1 ;; esac
  done
}

tty_ended() { [ -f "$tty_work/$1.status" ]; }
tty_status() { cat "$tty_work/$1.status"; }
tty_restored() { cmp -s "$tty_work/$1.before" "$tty_work/$1.after"; }

tty_wait_for() {
  local _
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

tty_fail() {
  local name=$1
  shift
  local base="$tty_work/$name"
  echo "FAIL ($name): $*" >&2
  for f in before after status report; do
    [ -f "$base.$f" ] && { echo "--- $f" >&2; cat "$base.$f" >&2; }
  done
  tty_tmux capture-pane -p -t "$name" >&2 2>/dev/null || true
  exit 1
}
