#!/bin/sh
# Renders the SVG sources of the program's pictures to the PNG files the
# programs load (resources/pictures/*.png). The PNGs are committed; run this
# only after changing an SVG. Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
DIR=$(cd "$(dirname "$0")/../resources/pictures" && pwd)
cd "$DIR"
rsvg-convert -w 49 -h 49 header.svg -o header.png
rsvg-convert -w 164 -h 314 watermark.svg -o watermark.png
rsvg-convert -w 164 -h 314 watermark-alt.svg -o watermark-alt.png
rsvg-convert -w 256 -h 256 icon.svg -o icon.png
for name in pause resume stop; do
  rsvg-convert -w 64 -h 64 "$name.svg" -o "$name.png"
done
