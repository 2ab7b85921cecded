#!/usr/bin/env bash
# A native screen presented, in a private virtual X server of 3840x2160:
# bench/tools/present_bench at 1920x1080 and 3840x2160, each measure beside
# its floor (a bare SDL window of the same size filled by a copy and handed
# to the X server) from the same run.
# usage: bench/present.sh [BUILD_DIR]   (runs its own Xvfb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
tool=$build/bench/tools/present_bench
[ -x "$tool" ] || { echo "present.sh: $tool is not built" >&2; exit 1; }
if [ -z "${PRESENT_INNER:-}" ]; then
  PRESENT_INNER=1 XVFB_SCREEN=3840x2160x24 exec "$src/tests/xvfb-run.sh" "$0" "$build"
fi
cd "$src"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$tool" --benchmark_format=json --benchmark_min_time=0.5 >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
t = {}
for b in data["benchmarks"]:
    if b.get("run_type", "iteration") == "iteration":
        t[b["name"]] = (b["real_time"], b.get("label", ""))
what = {"BM_Present": "native frame presented", "BM_RedrawPresent": "native redraw + present",
        "BM_KeyRedrawPresent": "native key to presented redraw"}
for name, (ms, label) in t.items():
    base, arg = name.split("/")
    if base.endswith("_floor"):
        continue
    floor = t.get(base + "_floor/" + arg)
    if not floor:
        continue
    f = floor[0]
    print("TABLE|%s (%s, Xvfb)|%.2f ms|%.2f ms|%.2f|<= 1.3 x floor" % (what[base], label, ms, f, ms / f))
PY
