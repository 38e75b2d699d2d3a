#!/usr/bin/env bash
# One photo thumbnail, kvthumb against vipsthumbnail, side by side: a
# 6000 x 4000 JPEG made into a 256-pixel JPEG of the highest quality
#   kvthumb extract PHOTO -s 256 -f jpeg-hq
#   vipsthumbnail PHOTO -s 256 -o out.jpg[Q=100]
# Each process runs RUNS times (default 7); printed are the median wall time
# (process start included) and the median peak resident memory of each, and
# their ratios. The photo is read once before, so both find it in the page
# cache. Usage: bench/photos/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
runs=${RUNS:-7}
for tool in "$bin/kvthumb" vipsthumbnail convert vips /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KV_REGISTRY="$work/registry.reg"  # no log file: nothing is logged

# A photo-like picture (fractal noise), scaled up to 6000 x 4000.
convert -size 1500x1000 plasma:fractal -blur 0x1 "$work/seed.png"
vips resize "$work/seed.png" "$work/photo.jpg[Q=90]" 4
cat "$work/photo.jpg" >/dev/null

# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# measure OUT COMMAND...: RUNS lines "seconds kilobytes"; a run that leaves no
# 256-pixel picture in OUT stops the script.
measure() {
  local out=$1
  shift
  for _ in $(seq "$runs"); do
    rm -f "$out"
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    if [ "$(vipsheader -f width "$out" 2>/dev/null)" != 256 ]; then
      echo "$* made no 256-pixel thumbnail" >&2
      exit 1
    fi
    cat "$work/time"
  done
}

measure "$work/kv.jpg" "$bin/kvthumb" extract "$work/photo.jpg" -o "$work/kv.jpg" -s 256 -f jpeg-hq >"$work/kv"
measure "$work/vips.jpg" vipsthumbnail "$work/photo.jpg" -s 256 -o "$work/vips.jpg[Q=100]" >"$work/vips"

kv_time=$(cut -d' ' -f1 "$work/kv" | median)
kv_rss=$(cut -d' ' -f2 "$work/kv" | median)
vips_time=$(cut -d' ' -f1 "$work/vips" | median)
vips_rss=$(cut -d' ' -f2 "$work/vips" | median)

echo "6000x4000 JPEG to a 256-pixel JPEG of quality 100, median of $runs runs"
printf '%-22s %12s %16s %8s\n' "" "kvthumb" "vipsthumbnail" "ratio"
printf '%-22s %12.3f %16.3f %8.2f\n' "wall time (s)" "$kv_time" "$vips_time" "$(echo "$kv_time / $vips_time" | bc -l)"
printf '%-22s %12d %16d %8.2f\n' "peak memory (KiB)" "$kv_rss" "$vips_rss" "$(echo "$kv_rss / $vips_rss" | bc -l)"
