# Sourced by the vgasnap end-to-end scripts: a scratch directory $work, the
# background vgasnap's $pid (killed if a script ends early), fail, which shows
# what vgasnap wrote to $work/out and $work/err, wait_for and two conditions
# for it.
set -euo pipefail
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- out" >&2; cat "$work/out" >&2 || true
  echo "--- err" >&2; cat "$work/err" >&2 || true
  exit 1
}
# Waits up to 60 s for a condition given as a command.
wait_for() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# A line of the child's output, whole.
printed() { grep -qx "$1" "$work/out"; }
# vgasnap has ended.
ended() { ! kill -0 "$pid" 2>/dev/null; }
