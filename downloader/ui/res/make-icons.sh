#!/bin/sh
# Redraws the downloader's icons with ImageMagick: the PNGs for the desktop and tarvine32.ico
# (32, 16 and 48 pixels; the 32-pixel image first, as the windows load it). The results are
# committed, so a build needs none of this.
set -eu
cd "$(dirname "$0")"
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A deep teal tile with a white arrow dropping into a tray.
"$convert" -size 256x256 gradient:'#2a9db3'-'#0b3d5c' "$work/fill.png"
"$convert" -size 256x256 xc:none -fill white -draw 'roundrectangle 12,12 243,243 44,44' \
  "$work/mask.png"
"$convert" "$work/fill.png" "$work/mask.png" -alpha off -compose copy_opacity -composite \
  -fill white -stroke none \
  -draw 'rectangle 110,44 146,132' \
  -draw 'polygon 70,122 186,122 128,184' \
  -draw 'roundrectangle 50,152 68,214 6,6' -draw 'roundrectangle 188,152 206,214 6,6' \
  -draw 'roundrectangle 50,196 206,214 6,6' \
  "$work/tile.png"

for size in 16 32 48 64 128 256; do
  "$convert" "$work/tile.png" -filter Lanczos -resize "${size}x${size}" \
    "PNG32:icons/tarvine-downloader-$size.png"
done
"$convert" icons/tarvine-downloader-32.png icons/tarvine-downloader-16.png \
  icons/tarvine-downloader-48.png tarvine32.ico
