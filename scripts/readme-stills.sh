#!/bin/sh
# Makes the README's row of stills: one picture of each scene, rendered by
# velm-capture from the build and cut to the 16:9 picture (no letterbox
# bars), saved as small JPEGs under docs/stills/. Run from the repository
# root after a build:  scripts/readme-stills.sh [BUILD_DIR]
# Needs ImageMagick (convert).
set -eu
build=${1:-build}
capture="$build/capture/velm-capture"
[ -x "$capture" ] || { echo "readme-stills: no $capture; build first" >&2; exit 1; }
command -v convert >/dev/null || { echo "readme-stills: needs ImageMagick's convert" >&2; exit 1; }

# scene name and the music time (seconds) of its still
stills="town:45 workshop:100 harmonium:140 chains:165"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=$(for s in $stills; do printf '%s,' "${s#*:}"; done)
"$capture" --size 640x480 --at "${times%,}" --png-dir "$work" >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  exit 1
}

mkdir -p docs/stills
for s in $stills; do
  name=${s%%:*}
  seconds=${s#*:}
  png=$(printf '%s/t%06d.png' "$work" $((seconds * 1000)))
  # the 640 x 360 picture between the bars, halved
  convert "$png" -gravity center -crop 640x360+0+0 +repage -resize 320x180 -strip -quality 82 \
    "docs/stills/$name.jpg"
  echo "readme-stills: docs/stills/$name.jpg ($seconds s)"
done
