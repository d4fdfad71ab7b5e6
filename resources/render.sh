#!/usr/bin/env bash
# Renders the pictures from their SVG sources (needs librsvg2-bin). The PNGs are committed, so
# building the program does not need this; run it after editing an SVG.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 256 -h 256 src/api-sign.svg -o api-sign.png
rsvg-convert -w 32 -h 32 src/api-sign.svg -o app-icon.png
rsvg-convert -w 128 -h 128 src/gold-bars.svg -o gold-bars.png
mkdir -p icons
for size in 32 48 128 256; do
    rsvg-convert -w "$size" -h "$size" src/api-sign.svg -o "icons/halvo-api-tester-$size.png"
done
