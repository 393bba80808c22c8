#!/usr/bin/env bash
# Renders the PNG files committed in icons/ from the SVG sources beside this script. Run it after
# editing an SVG (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 256; do
  rsvg-convert -w "$size" -h "$size" tessaly.svg -o "icons/tessaly-$size.png"
done
rsvg-convert dot_grey.svg -o icons/dot_grey.png
rsvg-convert dot_green.svg -o icons/dot_green.png
rsvg-convert drop_frame.svg -o icons/drop_frame.png
