#!/usr/bin/env bash
# Regenerates the viewer's stroke font into a scratch file and compares it
# byte for byte with the committed viewer/stroke_font.cpp.  Skipped (status 77)
# without the Hershey font it was made from.
set -euo pipefail
tool=$1 top=$2 scratch=$3
font=/usr/share/hershey-fonts/rowmans.jhf
[ -r "$font" ] || { echo "no $font (apt-get install hershey-fonts-data): skipped"; exit 77; }
"$tool" "$font" "$scratch"
cmp "$scratch" "$top/viewer/stroke_font.cpp"
