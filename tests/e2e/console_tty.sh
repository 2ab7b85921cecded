#!/usr/bin/env bash
# The console on a real terminal: the probe enters the view loop's console
# state in a tmux pane; keys typed there must arrive as the DOS codes, Ctrl+C
# and an outside SIGINT must not end it, and the terminal must be exactly as
# before whatever way the probe ends (Escape, exit while raw, SIGTERM, SIGHUP,
# SIGQUIT), also when it reaches the terminal through two names; under a shell
# with job control, stopped (SIGTSTP) the terminal is the shell's as before,
# and after fg, also of a job started with &, it is raw again.
# usage: console_tty.sh PROBE CASE
#   (CASE: keys keys_headless break exit sigterm sighup sigquit two_names stop_fg background_fg)
. "$(dirname "$0")/tty_lib.sh"
probe=$1
case_name=$2
report=$(tty_file "$case_name" report)
has_line() { grep -qx -- "$1" "$report"; }
# The keys after the report of raw mode, one a line.
keys_read() { sed -n '/^raw /,$p' "$report" | sed '1d;/^break /,$d'; }

start_probe() {
  tty_start "$case_name" "$probe" "$report" "$@"
  tty_wait_for has_line "raw 1 break 0" || tty_fail "$case_name" "no report of raw mode with break checking off"
}

# Seen from outside, for a probe that keeps running.
is_raw() {
  tty_is_raw "$case_name" || tty_fail "$case_name" "the terminal is not raw while the probe runs: $(tty_settings_now "$case_name")"
}

ends_restored() {
  local want=$1
  tty_wait_for tty_ended "$case_name" || tty_fail "$case_name" "the probe did not end"
  [ "$(tty_status "$case_name")" = "$want" ] || tty_fail "$case_name" "exit status $(tty_status "$case_name"), not $want"
  tty_restored "$case_name" || tty_fail "$case_name" "the terminal's settings differ from those before"
}

# Ctrl+C typed and SIGINT sent while raw with break checking off: neither ends it.
survives_interrupts() {
  tty_keys "$case_name" C-c
  tty_wait_for has_line 3 || tty_fail "$case_name" "Ctrl+C did not arrive as 3"
  kill -INT "$(tty_pid "$case_name")"
  sleep 0.5
  ! tty_ended "$case_name" || tty_fail "$case_name" "SIGINT ended the probe while raw"
}

case "$case_name" in
keys | keys_headless)
  if [ "$case_name" = keys_headless ]; then start_probe --headless; else start_probe; fi
  is_raw
  tty_keys "$case_name" Up Left C-Left C-Right PPage NPage Home F1 M-t M-i M-o q '<'
  survives_interrupts
  tty_keys "$case_name" Escape
  ends_restored 0
  expected=$(printf '%s\n' 0,72 0,75 0,115 0,116 0,73 0,81 0,71 0,59 0,20 0,23 0,24 113 60 3 27)
  [ "$(keys_read)" = "$expected" ] || tty_fail "$case_name" "keys read: $(keys_read | tr '\n' ' ')"
  has_line "break 0" || tty_fail "$case_name" "break checking not off after"
  ;;
break)
  start_probe --break-on
  is_raw
  survives_interrupts
  tty_keys "$case_name" Escape
  ends_restored 0
  has_line "break 1" || tty_fail "$case_name" "break checking not given back"
  ;;
exit)
  start_probe --exit-raw
  ends_restored 3
  ;;
sigterm | sighup)
  start_probe
  is_raw
  sig=TERM
  want=143
  [ "$case_name" = sighup ] && sig=HUP && want=129
  kill -"$sig" "$(tty_pid "$case_name")"
  ends_restored "$want"
  ;;
sigquit)
  # SIGQUIT would leave a core file.
  tty_start "$case_name" sh -c 'ulimit -c 0; exec "$0" "$@"' "$probe" "$report"
  tty_wait_for has_line "raw 1 break 0" || tty_fail "$case_name" "no report of raw mode"
  is_raw
  kill -QUIT "$(tty_pid "$case_name")"
  ends_restored 131
  ;;
two_names)
  # Standard input is /dev/tty, standard output the pane's own terminal.
  tty_start "$case_name" sh -c 'exec "$0" "$1" </dev/tty' "$probe" "$report"
  tty_wait_for has_line "raw 1 break 0" || tty_fail "$case_name" "no report of raw mode"
  is_raw
  tty_keys "$case_name" Escape
  ends_restored 0
  ;;
stop_fg | background_fg)
  # An interactive shell with job control and no line editing, so that the
  # terminal at its prompt is the plain cooked terminal.
  tty_start "$case_name" bash --norc --noprofile --noediting -i
  prompt=$(tty_file "$case_name" prompt)
  tty_keys "$case_name" "stty -g >$prompt" Enter
  tty_wait_for test -s "$prompt" || tty_fail "$case_name" "the shell did not run stty"
  at_prompt() { [ "$(stty -g -F "$(cat "$(tty_file "$case_name" tty)")")" = "$(cat "$prompt")" ]; }
  probe_pid() { sed -n 's/^pid //p' "$report"; }
  if [ "$case_name" = stop_fg ]; then
    tty_keys "$case_name" "$probe $report" Enter
    tty_wait_for has_line "raw 1 break 0" || tty_fail "$case_name" "no report of raw mode"
    is_raw
    kill -TSTP "$(probe_pid)"
    stopped() { case "$(ps -o stat= -p "$(probe_pid)")" in *T*) return 0 ;; esac; return 1; }
    tty_wait_for stopped || tty_fail "$case_name" "SIGTSTP did not stop the probe"
    at_prompt || tty_fail "$case_name" "stopped, the terminal is not as at the prompt: $(tty_settings_now "$case_name")"
  else
    tty_keys "$case_name" "$probe $report &" Enter
    tty_wait_for has_line "raw 0 break 0" || tty_fail "$case_name" "no report of the console state in the background"
    at_prompt || tty_fail "$case_name" "in the background the probe changed the terminal"
  fi
  tty_keys "$case_name" fg Enter
  tty_wait_for tty_is_raw "$case_name" || tty_fail "$case_name" "not raw again after fg: $(tty_settings_now "$case_name")"
  tty_keys "$case_name" x
  tty_wait_for has_line 120 || tty_fail "$case_name" "a key typed after fg did not arrive"
  tty_keys "$case_name" Escape
  tty_wait_for has_line done || tty_fail "$case_name" "Escape after fg did not end the probe"
  tty_wait_for at_prompt || tty_fail "$case_name" "after the probe the terminal is not as at the prompt"
  tty_keys "$case_name" exit Enter
  tty_wait_for tty_ended "$case_name" || tty_fail "$case_name" "the shell did not end"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "ok: $case_name"
