#!/usr/bin/env bash
# orbview -tty on a pseudo-terminal of 160x50 (and 80x24): the bytes of the
# first whole picture, then for keys that spin the globe east and west in
# turn the time from writing the key to the last byte of its redraw and the
# bytes of that redraw (a key's redraw is over once nothing more comes for a
# while; that quiet time is not counted).  The floor is the same number of
# bytes passed through the pseudo-terminal alone.
# usage: bench/tty_latency.sh [BUILD_DIR | ORBVIEW]   (default build/orbview)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
orb=${1:-$top/build}
[ -d "$orb" ] && orb=$orb/orbview
cd "$top"
exec /usr/bin/python3 - "$orb" <<'PY'
import fcntl, os, select, statistics, struct, subprocess, sys, termios, time

orb = sys.argv[1]
QUIET = 0.2  # seconds without a byte that end a redraw

def read_until_quiet(fd, start):
    """Bytes read and the time of the last one, once QUIET passes without any."""
    n, last = 0, start
    while True:
        r, _, _ = select.select([fd], [], [], QUIET)
        if not r:
            return n, last
        try:
            b = os.read(fd, 65536)
        except OSError:
            return n, last
        if not b:
            return n, last
        n += len(b)
        last = time.monotonic()

def run(cols, rows, keys=25):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = dict(os.environ, LANG="C.UTF-8", TERM="xterm")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    p = subprocess.Popen([orb, "-tty", "samples/world"], stdin=slave, stdout=slave, stderr=slave,
                         env=env, start_new_session=True)
    full, _ = read_until_quiet(master, time.monotonic())
    times, sizes = [], []
    for i in range(keys):
        key = b"\x1b[1;5C" if i % 2 == 0 else b"\x1b[1;5D"  # Ctrl+Right, Ctrl+Left
        t0 = time.monotonic()
        os.write(master, key)
        n, last = read_until_quiet(master, t0)
        times.append((last - t0) * 1000)
        sizes.append(n)
    os.write(master, b"\x1b")
    p.wait(timeout=20)
    # The floor: as many bytes through the pseudo-terminal, written and read here.
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    attrs[3] &= ~(termios.ICANON | termios.ECHO)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    floor = []
    payload = b"x" * int(statistics.median(sizes))
    for _ in range(keys):
        t0 = time.monotonic()
        os.write(slave, payload)
        got = 0
        while got < len(payload):
            got += len(os.read(master, 65536))
        floor.append((time.monotonic() - t0) * 1000)
    os.close(master)
    os.close(slave)
    return full, times, sizes, floor

for cols, rows in ((160, 50), (80, 24)):
    full, times, sizes, floor = run(cols, rows)
    med, fl = statistics.median(times), statistics.median(floor)
    print(f"# {cols}x{rows}: whole picture {full} bytes; a key's redraw {int(statistics.median(sizes))} bytes "
          f"(median; {min(sizes)}..{max(sizes)}); key to last byte median {med:.2f} ms, max {max(times):.2f} ms")
    print(f"TABLE|tty key to last byte {cols}x{rows}|{med:.2f} ms|{fl:.2f} ms|{med / fl if fl > 0 else 0:.1f}|<= 50 ms")
    print(f"TABLE|tty bytes per key {cols}x{rows}|{int(statistics.median(sizes))} B|-|-|<= 8192 B")
    print(f"TABLE|tty bytes per whole picture {cols}x{rows}|{full} B|-|-|-")
PY
