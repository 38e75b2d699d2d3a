#!/usr/bin/env bash
# Recreates the sample photo that the README's first command thumbnails.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 640x480 gradient:'#87ceeb'-'#102060' -fill '#f0c040' -draw 'circle 320,240 320,120' \
  -fill '#204020' -draw 'rectangle 0,400 640,480' -quality 85 sample-photo.jpg
exiftool -q -overwrite_original -Artist='KVThumbnailIconsGen sample' sample-photo.jpg
