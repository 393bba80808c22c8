#!/usr/bin/env bash
# Renders the PNG files committed in icons/ from the SVG sources beside this script. Run it after
# editing an SVG (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 256; do
  rsvg-convert -w "$size" -h "$size" tessaly.svg -o "icons/tessaly-$size.png"
done
# The pictures shown at a fixed size, also at twice it for screens of two device pixels per pixel.
for name in dot_grey dot_green drop_frame; do
  rsvg-convert "$name.svg" -o "icons/$name.png"
  rsvg-convert -z 2 "$name.svg" -o "icons/$name@2x.png"
done
