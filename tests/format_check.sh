#!/usr/bin/env bash
# Fails, naming them, when tracked C++ files differ from what clang-format
# makes of them with the tree's .clang-format.  With --fix, formats them.
# usage: tests/format_check.sh [--fix]   (from anywhere in the tree)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null || { echo "format_check: clang-format is not installed" >&2; exit 1; }
# viewer/stroke_font.cpp is written by tools/hershey2stroke and is checked
# against the tool's own output instead.
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -x -e viewer/stroke_font.cpp)
if [ "${1:-}" = --fix ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format_check: not formatted (tests/format_check.sh --fix formats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format_check: ${#files[@]} files formatted"
