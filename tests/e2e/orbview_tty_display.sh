#!/usr/bin/env bash
# orbview -tty in a real terminal (a tmux pane, no X server): the globe drawn
# with braille cells, its rim a circle of the expected size where the
# screen's disc is, the coastline's colour inside; a resize of the terminal
# redraws it at the new size; Page Up shrinks it and the mouse wheel brings
# it back; a drag turns it; a click in the quit box ends it.  On every way out (Escape, the quit box, SIGTERM, an error before
# the loop) the terminal is as before: its settings (stty -g), the normal
# screen with what it showed, the cursor, no mouse reports.  Ctrl+Z typed
# under a job-control shell stops orbview, which gives the terminal back
# while stopped, and fg takes it again with the whole picture.
# The caption and the status line are written as characters, on the rows
# the terminal's size gives them, and come back there after a resize.
# usage: orbview_tty_display.sh ORBVIEW SOURCE_DIR CASE
#   CASE: picture (circle, resize, Page Up, Escape), click, sigterm, error,
#   stop, text (the caption and the status line at 80x24 and 160x50),
#   native (-m native: the terminal's own dots, laid out for 100x30 and
#   160x50, the quit box clicked), no_terminal (standard output not a
#   terminal)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tty_lib.sh"
orb=$1
src=$2
case_name=$3
cd "$src"
unset DISPLAY WAYLAND_DISPLAY

# The pane's screen state: alternate screen, cursor shown, mouse reporting.
screen_flags() { tty_tmux display -p -t "$1" '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_standard_flag}'; }
stats() { tty_tmux capture-pane -e -p -t "$1" | /usr/bin/python3 "$here/tty_cells.py" "${@:2}" >"$(tty_file "$1" stats)"; }
stat() { sed -n "s/^$2=//p" "$(tty_file "$1" stats)"; }
# Waits until the picture on a COLSxROWS pane has its rim where the disc is.
picture_at() { stats "$1" "$2" "$3" && [ "$(stat "$1" circle_ok)" = 1 ]; }
# The normal screen shows what it showed before orbview, and nothing of it.
normal_screen_back() {
  local name=$1
  local shown
  shown=$(tty_tmux capture-pane -p -t "$name")
  case "$shown" in *"before orbview"*) ;; *) tty_fail "$name" "the normal screen lost its text" ;; esac
  # Braille cells are U+2800..U+28FF: E2 A0..A3 and one more byte in UTF-8.
  if printf '%s' "$shown" | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; then
    tty_fail "$name" "picture cells left on the normal screen"
  fi
}
# As tty_start, with a line on the normal screen before orbview starts, and
# the pane kept alive afterwards (a dead pane's cursor reads as hidden); on a
# 100x30 terminal, or COLS x ROWS with start_sized.
start() {
  local name=$1
  shift
  start_sized "$name" 100 30 "$@"
}
start_sized() {
  local name=$1 cols=$2 rows=$3
  shift 3
  local base="$tty_work/$name"
  tty_tmux new-session -d -s "$name" -x "$cols" -y "$rows" \
    sh -c 'while [ ! -f "$0.go" ]; do sleep 0.05; done
      stty -g >"$0.before"; echo "before orbview"; "$@"; s=$?; stty -g >"$0.after"
      echo $s >"$0.tmp"; mv "$0.tmp" "$0.status"; exec sleep 1000' \
    "$base" env LANG=C.UTF-8 "$@"
  tty_tmux display -p -t "$name" '#{pane_tty}' >"$base.tty"
  tty_tmux display -p -t "$name" '#{pane_pid}' >"$base.shell"
  touch "$base.go"
  tty_wait_for test -s "$base.before" || tty_fail "$name" "the pane's shell did not start"
}
ended_with() {
  local name=$1 want=$2
  tty_wait_for tty_ended "$name" || tty_fail "$name" "orbview did not end"
  [ "$(tty_status "$name")" = "$want" ] || tty_fail "$name" "exit status $(tty_status "$name"), not $want"
  tty_restored "$name" || tty_fail "$name" "the terminal's settings differ afterwards"
  [ "$(screen_flags "$name")" = "0 1 0 0 0" ] || tty_fail "$name" "screen flags $(screen_flags "$name"), not 0 1 0 0 0"
}

case $case_name in
picture)
  start pic "$orb" -tty samples/world
  tty_wait_for picture_at pic 100 30 || tty_fail pic "no round rim where the disc is on 100x30: $(cat "$(tty_file pic stats)")"
  [ "$(stat pic coast)" -ge 50 ] || tty_fail pic "too few coastline cells: $(stat pic coast)"
  [ "$(screen_flags pic)" = "1 0 1 1 0" ] || tty_fail pic "screen flags $(screen_flags pic) during the picture"
  tty_is_raw pic || tty_fail pic "the terminal is not raw in the loop"
  tty_tmux resize-window -t pic -x 160 -y 50
  tty_wait_for picture_at pic 160 50 || tty_fail pic "not redrawn for 160x50: $(cat "$(tty_file pic stats)")"
  wide=$(stat pic rim_rx)
  tty_keys pic PPage
  shrunk() { stats pic 160 50 && [ "$(stat pic magenta)" -gt 20 ] &&
    awk -v a="$(stat pic rim_rx)" -v b="$wide" 'BEGIN { exit !(a + 3 <= b) }'; }
  tty_wait_for shrunk || tty_fail pic "Page Up did not shrink the globe from $wide cells: $(cat "$(tty_file pic stats)")"
  # The mouse wheel toward the user is a Page Down: the globe grows back.
  small=$(stat pic rim_rx)
  tty_tmux send-keys -t pic -H 1b 5b 3c 36 35 3b 38 30 3b 32 35 4d  # ESC [ < 65;80;25 M
  grown() { stats pic 160 50 && awk -v a="$(stat pic rim_rx)" -v b="$small" 'BEGIN { exit !(a >= b + 3) }'; }
  tty_wait_for grown || tty_fail pic "the wheel did not bring the globe closer from $small cells"
  # A drag with the left button across the globe turns it: the coastlines
  # move, the rim stays where it is (the rows above the bottom strip, where
  # the pointer follows the mouse, are compared).
  tty_tmux capture-pane -p -t pic | head -n 45 >"$(tty_file pic before_drag)"
  report() { tty_tmux send-keys -t pic -H $(printf '\033[<%s' "$1" | od -An -tx1); }
  report "0;80;25M"
  for c in 83 86 89 92; do report "32;$c;25M"; done
  report "0;92;25m"
  dragged() { tty_tmux capture-pane -p -t pic | head -n 45 | cmp -s - "$(tty_file pic before_drag)" && return 1; picture_at pic 160 50; }
  tty_wait_for dragged || tty_fail pic "a drag did not turn the globe"
  # Without job control (the pane's plain sh) Ctrl+Z is only a key: the
  # Escape after it still ends orbview.
  tty_keys pic C-z
  tty_keys pic Escape
  # (tmux itself puts lines of an alternate screen that was resized onto the
  # normal screen it brings back, so the normal screen's text is looked at
  # in the cases without a resize.)
  ended_with pic 0
  ;;
click)
  # The quit box lies in the bottom right corner: x 619..637 of 640, y
  # 461..476 of 480; on 100x30 (80x30 cells from column 11) the cell at
  # column 89, row 30 has its middle at pixel 628,472, and the driver holds
  # the pointer on its row (465).  The press there ends the loop.
  start click "$orb" -tty samples/world
  tty_wait_for picture_at click 100 30 || tty_fail click "no picture"
  tty_tmux send-keys -t click -H 1b 5b 3c 33 35 3b 38 39 3b 33 30 4d  # ESC [ < 35;89;30 M: a movement
  tty_tmux send-keys -t click -H 1b 5b 3c 30 3b 38 39 3b 33 30 4d     # ESC [ < 0;89;30 M: left press
  ended_with click 0
  normal_screen_back click
  ;;
sigterm)
  start term "$orb" -tty samples/world
  tty_wait_for picture_at term 100 30 || tty_fail term "no picture"
  kill -TERM "$(tty_pid term)"
  ended_with term 143
  normal_screen_back term
  ;;
error)
  # A data file that is missing is found after the picture is up: the
  # message must be read on the normal screen afterwards.
  start err "$orb" -tty samples/world no-such-file
  ended_with err 1
  normal_screen_back err
  tty_tmux capture-pane -p -t err | grep -q 'no-such-file.glo: No such file or directory' \
    || tty_fail err "the error message is not on the normal screen"
  ;;
stop)
  # An interactive shell with job control (one that leaves the terminal's
  # settings alone when a job stops) runs orbview as a job.
  tty_start stop sh -i
  tty_keys stop "echo before orbview; LANG=C.UTF-8 $orb -tty samples/world" Enter
  tty_wait_for picture_at stop 100 30 || tty_fail stop "no picture"
  tty_wait_for tty_is_raw stop || tty_fail stop "the terminal is not raw in the loop"
  job_shell=$(ps -o pid= --ppid "$(cat "$(tty_file stop shell)")" | head -n 1 | tr -d ' ')
  pid=$(ps -o pid= --ppid "$job_shell" | head -n 1 | tr -d ' ')
  [ -n "$pid" ] || tty_fail stop "no orbview process"
  tty_keys stop C-z  # the terminal's signal keys are off in raw mode: orbview stops itself
  stopped() { case "$(ps -o stat= -p "$pid")" in T*) return 0 ;; esac; return 1; }
  tty_wait_for stopped || tty_fail stop "Ctrl+Z did not stop orbview"
  flags_back() { [ "$(screen_flags stop)" = "0 1 0 0 0" ]; }
  tty_wait_for flags_back || tty_fail stop "screen flags $(screen_flags stop) while stopped"
  stty -g -F "$(cat "$(tty_file stop tty)")" >"$(tty_file stop stopped)"
  cmp -s "$(tty_file stop before)" "$(tty_file stop stopped)" || tty_fail stop "the settings while stopped differ from before"
  # After fg the whole picture is drawn again over what the shell wrote.
  tty_keys stop "fg" Enter
  tty_wait_for picture_at stop 100 30 || tty_fail stop "no whole picture after fg: $(cat "$(tty_file stop stats)")"
  tty_wait_for tty_is_raw stop || tty_fail stop "the terminal is not raw again after fg"
  tty_keys stop Escape
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  tty_wait_for gone || tty_fail stop "Escape after fg did not end orbview"
  tty_wait_for flags_back || tty_fail stop "screen flags $(screen_flags stop) afterwards"
  normal_screen_back stop
  tty_keys stop "exit" Enter
  tty_wait_for tty_ended stop || tty_fail stop "the shell did not end"
  tty_restored stop || tty_fail stop "the terminal's settings differ afterwards"
  ;;
text)
  # The caption on the bottom strip's row and, after Alt+T, the status line
  # on the row under the frame's top, as plain text: at 80x24 rows 24 and 2
  # (the status line moved left to end at the right edge), at 160x50 rows 49
  # and 3; back at 80x24 they stand where they stood.
  caption="Ground track: circular orbit, inclination 51.6, period 92.7 min, 12 steps"
  status='Scale: [0-9]+ mi\.  Alt: [0-9]+ mi\. +30\.000°NS -90\.000°EW +0° +0° +12 +[0-9]+ 465( |$)'
  # line_is ROW EXTENDED_REGEX: the pane's row, as text, matches.
  line_is() { tty_tmux capture-pane -p -t txt | sed -n "$1p" | LC_ALL=C.UTF-8 grep -Eq -- "$2"; }
  caption_at() { tty_tmux capture-pane -p -t txt | sed -n "$1p" | grep -Fq -- "$caption"; }
  start_sized txt 80 24 "$orb" -tty -gf samples/track.lst -msg samples/track.msg
  tty_wait_for caption_at 24 || tty_fail txt "no caption as text on row 24 of 80x24"
  tty_keys txt M-t
  tty_wait_for line_is 2 "^    $status" || tty_fail txt "no status line as text on row 2 of 80x24"
  tty_tmux resize-window -t txt -x 160 -y 50
  # (from column 15, right of the frame's side)
  tty_wait_for line_is 3 "^ {13}.$status" || tty_fail txt "no status line on row 3 of 160x50"
  caption_at 49 || tty_fail txt "no caption as text on row 49 of 160x50"
  tty_tmux resize-window -t txt -x 80 -y 24
  tty_wait_for line_is 2 "^    $status" || tty_fail txt "the status line left row 2 of 80x24 after the resizes"
  caption_at 24 || tty_fail txt "the caption left row 24 of 80x24 after the resizes"
  tty_keys txt Escape
  ended_with txt 0
  ;;
native)
  # -m native: the screen is the terminal's own dots, the whole terminal,
  # laid out for its size: the frame's top line runs from the first column
  # to the last, the rim is the circle the layout puts in the drawing
  # viewport, the caption and (after Alt+T) the status line are whole as
  # characters in the terminal's own cells; a resize lays it all out again,
  # and a click in the quit box at its place (on 100x30 the cell at column
  # 98, row 29, the pointer's row running through the box) ends orbview.
  caption="Ground track: circular orbit, inclination 51.6, period 92.7 min, 12 steps"
  status='Scale: [0-9]+ mi\.  Alt: [0-9]+ mi\. +30\.000°NS -90\.000°EW +0° +0° +[0-9]+ +[0-9]+ [0-9]+( |$)'
  native_at() { stats nat "$1" "$2" native && [ "$(stat nat circle_ok)" = 1 ]; }
  # The frame's top line: braille on row 2 from the first column to the last.
  framed() {
    local line
    line=$(tty_tmux capture-pane -p -t nat | sed -n 2p)
    [ "${#line}" -eq "$1" ] && case "${line:0:1}${line: -1}" in [⠀-⣿][⠀-⣿]) return 0 ;; esac
    return 1
  }
  any_line() { tty_tmux capture-pane -p -t nat | LC_ALL=C.UTF-8 grep -Eq -- "$1"; }
  caption_shown() { tty_tmux capture-pane -p -t nat | grep -Fq -- "$caption"; }
  start nat "$orb" -tty -m native -gf samples/track.lst -msg samples/track.msg
  tty_wait_for native_at 100 30 || tty_fail nat "no round rim where the layout puts it on 100x30: $(cat "$(tty_file nat stats)")"
  framed 100 || tty_fail nat "the frame does not fill the terminal's width"
  caption_shown || tty_fail nat "no whole caption on 100x30"
  tty_keys nat M-t
  tty_wait_for any_line "$status" || tty_fail nat "no whole status line on 100x30"
  tty_tmux resize-window -t nat -x 160 -y 50
  tty_wait_for native_at 160 50 || tty_fail nat "not laid out again for 160x50: $(cat "$(tty_file nat stats)")"
  tty_wait_for framed 160 || tty_fail nat "the frame does not fill 160 columns"
  tty_wait_for any_line "$status" || tty_fail nat "no whole status line on 160x50"
  caption_shown || tty_fail nat "no whole caption on 160x50"
  tty_tmux resize-window -t nat -x 100 -y 30
  tty_wait_for native_at 100 30 || tty_fail nat "not laid out again for 100x30"
  tty_tmux send-keys -t nat -H $(printf '\033[<35;98;29M' | od -An -tx1)  # a movement
  tty_tmux send-keys -t nat -H $(printf '\033[<0;98;29M' | od -An -tx1)   # a left press
  ended_with nat 0
  ;;
no_terminal)
  # Standard output that is no terminal is a graphics error, as no display
  # is without -tty; a terminal on standard input alone does not count.
  status=0
  err=$(env LANG=C.UTF-8 "$orb" -tty samples/world 2>&1 >/dev/null </dev/null) || status=$?
  [ "$status" = 1 ] || { echo "FAIL: status $status" >&2; exit 1; }
  [ "$err" = "Error initializing graphics: no terminal to draw on: standard output is not a terminal" ] \
    || { echo "FAIL: message \"$err\"" >&2; exit 1; }
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "orbview_tty_display $case_name: ok"
