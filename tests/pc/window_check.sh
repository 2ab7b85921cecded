#!/bin/sh
# Runs pc_window_check in a private X server of 1600x1200 (the window is then
# 640x480 times 2), photographs its window once it says "ready", checks the
# picture's colours and its stretch from 350 rows to 960, then types a key.
# Exit 77 when the machine lacks xvfb-run, xdotool or ImageMagick's import:
# the test counts as skipped.
prog=$1
if [ "$2" != "--inside" ]; then
    for tool in Xvfb xdotool import; do
        command -v $tool >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 77; }
    done
    exec "$(dirname "$0")/../xvfb-run.sh" sh "$0" "$prog" --inside
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$prog" 1280 960 >"$dir/out" &
pid=$!
i=0
until grep -q ready "$dir/out" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
        echo "the program never became ready"
        kill $pid 2>/dev/null
        wait $pid
        exit 1
    fi
    sleep 0.1
done

status=0
wid=$(xdotool search --name '^pc_window_check$' | head -n 1)
if [ -z "$wid" ]; then
    echo "no window titled pc_window_check"
    status=1
else
    timeout 20 import -window "$wid" "$dir/shot.png"
    /usr/bin/python3 - "$dir/shot.png" <<'PY' || status=1
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
ok = True
def expect(what, got, want):
    global ok
    if got != want:
        print("%s: got %s, want %s" % (what, got, want))
        ok = False
expect("window size", im.size, (1280, 960))
expect("light red band", im.getpixel((100, 411)), (255, 85, 85))
expect("light green column", im.getpixel((810, 100)), (85, 255, 85))
expect("black background", im.getpixel((1000, 900)), (0, 0, 0))
# 100 of 350 rows shown on 960: about 274 window rows; 320 columns: 640.
rows = sum(1 for y in range(960) if im.getpixel((100, y)) == (255, 85, 85))
if not 273 <= rows <= 276:
    print("band height %d rows, want about 274" % rows)
    ok = False
cols = sum(1 for x in range(1280) if im.getpixel((x, 411)) == (255, 85, 85))
expect("band width", cols, 640)
sys.exit(0 if ok else 1)
PY
    xdotool mousemove --window "$wid" 640 480
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key space
fi
wait $pid || status=1
exit $status
