#!/usr/bin/env bash
# Regenerates the packaged icon files from quillary.svg (needs ImageMagick; not part of the build,
# which draws the window icon from the SVG itself).
set -euo pipefail
cd "$(dirname "$0")"
render() { convert -background none -density 600 quillary.svg -resize "$1x$1" "$2"; }
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for size in 16 24 32 48 64 256; do render "$size" "/tmp/quillary-$size.png"; done
convert /tmp/quillary-{16,24,32,48,64,256}.png -define icon:format=png icon.ico
rm -f /tmp/quillary-{16,24,32,48,64,256}.png
