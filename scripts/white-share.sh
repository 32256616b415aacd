#!/bin/sh
# Prints, for each still given, the share of pure-white pixels (255, 255, 255)
# in its 16:9 picture area (the letterbox bars left out), in percent.
# Usage: scripts/white-share.sh out/stills/t130000.png ...
# Needs ImageMagick (convert, identify).
set -eu
[ "$#" -gt 0 ] || { echo "usage: $0 still.png ..." >&2; exit 2; }
for still in "$@"; do
  width=$(identify -format '%w' "$still")
  height=$(identify -format '%h' "$still")
  picture=$(( width * 9 / 16 ))
  [ "$picture" -le "$height" ] || picture=$height
  share=$(convert "$still" -gravity center -crop "${width}x${picture}+0+0" +repage \
            -fill black +opaque white -colorspace gray -format '%[fx:100*mean]' info:)
  printf '%s %.2f %%\n' "$still" "$share"
done
