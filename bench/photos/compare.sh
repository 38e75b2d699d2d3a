#!/usr/bin/env bash
# One thumbnail per process, kvthumb against the usual tool, three cases side
# by side:
#   jpeg  a 6000 x 4000 JPEG to a 256-pixel JPEG of the highest quality
#           kvthumb extract PHOTO -s 256 -f jpeg-hq
#           vipsthumbnail PHOTO -s 256 -o out.jpg[Q=100]
#         goal: time ratio at most 1.15, peak memory ratio at most 1.2
#   png   a 4000 x 3000 PNG with alpha to a 256-pixel PNG that keeps it
#           kvthumb extract PHOTO -s 256 -f png --transparent
#           vipsthumbnail PHOTO -s 256 -o out.png
#         goal: as for jpeg
#   mp3   an MP3 with a 1000 x 1000 front cover to a 256-pixel JPEG
#           kvthumb extract SONG -s 256 -f jpeg-hq
#           ffmpeg -i SONG -an -vf scale=256:256:... -frames:v 1 out.jpg
#         goal: time ratio below 1
# Each process runs RUNS times (default 7), the two tools of a case taking
# turns so that a change of load on the machine hits both alike; printed are
# the median wall time (process start included) and the median peak resident
# memory of each, and their ratios. The inputs are read once before, so every
# run finds them in the page cache.
# Usage: bench/photos/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
runs=${RUNS:-7}
for tool in "$bin/kvthumb" vipsthumbnail vipsheader convert vips ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KV_REGISTRY="$work/registry.reg"  # no log file: nothing is logged

# Photo-like pictures (fractal noise) scaled up to their full size; the PNG's
# alpha is a radial gradient, so it is neither all opaque nor all clear, and
# its eight bits a band are the common kind of PNG.
convert -size 1500x1000 plasma:fractal -blur 0x1 "$work/seed.png"
vips resize "$work/seed.png" "$work/photo.jpg[Q=90]" 4
convert -size 1000x750 plasma:fractal -blur 0x1 \( -size 1000x750 radial-gradient: \) \
  -alpha off -compose CopyOpacity -composite -depth 8 "$work/seed-alpha.png"
vips resize "$work/seed-alpha.png" "$work/photo.png" 4
convert -size 1000x1000 plasma:fractal -blur 0x1 -quality 90 "$work/cover.jpg"
ffmpeg -loglevel error -f lavfi -i sine=d=30 -i "$work/cover.jpg" -map 0 -map 1 \
  -c:a libmp3lame -c:v copy -id3v2_version 3 -metadata:s:v comment="Cover (front)" \
  "$work/song.mp3"
cat "$work/photo.jpg" "$work/photo.png" "$work/song.mp3" >/dev/null

# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# run_once NAME OUT COMMAND...: one run, its "seconds kilobytes" appended to
# $work/NAME; a run that leaves no 256-pixel-wide picture in OUT stops the
# script.
run_once() {
  local name=$1 out=$2 start end
  shift 2
  rm -f "$out"
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  if [ "$(vipsheader -f width "$out" 2>/dev/null)" != 256 ]; then
    echo "$* made no 256-pixel thumbnail" >&2
    exit 1
  fi
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time")" >>"$work/$name"
}

# figure NAME FIELD: the median of one field (1 time, 2 memory) of NAME's runs
figure() { cut -d' ' -f"$2" "$work/$1" | median; }
ratio() { echo "$1 / $2" | bc -l; }

# compare CASE OTHER_TOOL GOAL: one line of the table from the runs of
# CASE-kv and CASE-other
compare() {
  local kv_t kv_m ot_t ot_m
  kv_t=$(figure "$1-kv" 1) kv_m=$(figure "$1-kv" 2)
  ot_t=$(figure "$1-other" 1) ot_m=$(figure "$1-other" 2)
  printf '%-5s %-13s %8.3f %8.3f %6.2f   %8d %8d %6.2f   %s\n' "$1" "$2" \
    "$kv_t" "$ot_t" "$(ratio "$kv_t" "$ot_t")" \
    "$kv_m" "$ot_m" "$(ratio "$kv_m" "$ot_m")" "$3"
}

for _ in $(seq "$runs"); do
  run_once jpeg-kv "$work/kv.jpg" \
    "$bin/kvthumb" extract "$work/photo.jpg" -o "$work/kv.jpg" -s 256 -f jpeg-hq
  run_once jpeg-other "$work/vips.jpg" \
    vipsthumbnail "$work/photo.jpg" -s 256 -o "$work/vips.jpg[Q=100]"
  run_once png-kv "$work/kv.png" \
    "$bin/kvthumb" extract "$work/photo.png" -o "$work/kv.png" -s 256 -f png --transparent
  run_once png-other "$work/vips.png" \
    vipsthumbnail "$work/photo.png" -s 256 -o "$work/vips.png"
  run_once mp3-kv "$work/kv-song.jpg" \
    "$bin/kvthumb" extract "$work/song.mp3" -o "$work/kv-song.jpg" -s 256 -f jpeg-hq
  run_once mp3-other "$work/ff-song.jpg" \
    ffmpeg -y -loglevel error -i "$work/song.mp3" -an \
    -vf scale=256:256:force_original_aspect_ratio=decrease -frames:v 1 "$work/ff-song.jpg"
done

echo "One thumbnail per process, median of $runs runs; ratio = kvthumb / other"
printf '%-5s %-13s %8s %8s %6s   %8s %8s %6s   %s\n' "case" "other" \
  "kv s" "other s" "ratio" "kv KiB" "oth KiB" "ratio" "goal (time, memory)"
compare jpeg vipsthumbnail "<= 1.15, <= 1.2"
compare png vipsthumbnail "<= 1.15, <= 1.2"
compare mp3 ffmpeg "< 1"
