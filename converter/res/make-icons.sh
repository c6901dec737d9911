#!/bin/sh
# Draws the converter's icon: a folder holding a stepped tree of levels on a teal tile. Writes
# tamvexer.ico (16, 32 and 48 pixels), tamvexer48.png and tamvexer256.png beside this script.
# Needs ImageMagick's convert. The results are committed; run this only to change them.
set -eu
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#1f6f78' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#d99a1e' -draw 'roundrectangle 34,58 124,104 14,14' \
  -fill '#f2c14e' -draw 'roundrectangle 34,80 222,212 16,16' \
  -fill '#ffffff' \
  -draw 'rectangle 58,106 170,126' \
  -draw 'rectangle 90,140 196,160' \
  -draw 'rectangle 122,174 202,194' \
  -fill '#1f6f78' \
  -draw 'rectangle 64,126 76,190' \
  -draw 'rectangle 64,178 122,190' \
  -draw 'rectangle 64,144 90,156' \
  -depth 8 -define png:exclude-chunks=date,time tamvexer256.png
convert tamvexer256.png -filter Lanczos -resize 48x48 -depth 8 -define png:exclude-chunks=date,time \
  tamvexer48.png
convert tamvexer256.png \
  \( -clone 0 -filter Lanczos -resize 16x16 \) \
  \( -clone 0 -filter Lanczos -resize 32x32 \) \
  \( -clone 0 -filter Lanczos -resize 48x48 \) \
  -delete 0 -define png:exclude-chunks=date,time +set date:create +set date:modify tamvexer.ico
