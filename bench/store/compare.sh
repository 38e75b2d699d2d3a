#!/usr/bin/env bash
# kvthumb against vipsthumbnail on large photos, figures side by side:
#   1. kvthumb batch --jobs 2 over COUNT 12-megapixel JPEGs (default 200), into an
#      empty store, against one vipsthumbnail process over the same files
#      (256 pixels, quality 90);
#   2. one cold kvthumb get of a 6000 x 4000 JPEG (empty store) against one
#      vipsthumbnail of the same file.
# Each figure is the median wall time of RUNS runs (default 3), process start
# included; the photos are read once before, so both read them from the page
# cache.
# Usage: bench/store/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
count=${COUNT:-200}
runs=${RUNS:-3}
for tool in "$bin/kvthumb" vipsthumbnail convert vips; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KV_REGISTRY="$work/registry.reg"  # no log file: nothing is logged

# A photo-like picture (fractal noise) of each size; the batch gets COUNT
# names for one 12-megapixel file.
convert -size 1000x750 plasma:fractal -blur 0x1 "$work/seed.png"
vips resize "$work/seed.png" "$work/photo12mp.jpg[Q=90]" 4
vips resize "$work/seed.png" "$work/photo24mp.jpg[Q=90]" 6 --vscale 5.3333334
mkdir -p "$work/batch"
for i in $(seq -w 1 "$count"); do ln "$work/photo12mp.jpg" "$work/batch/photo$i.jpg"; done
cat "$work"/batch/*.jpg "$work/photo24mp.jpg" >/dev/null

now() { date +%s.%N; }
# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# time_runs EXPECTED COMMAND...: prints the median wall time of RUNS runs; the
# command runs in a fresh store each time (XDG_DATA_HOME) and writes into $OUT;
# a run that does not leave EXPECTED thumbnails stops the script.
time_runs() {
  local expected=$1
  shift
  for _ in $(seq "$runs"); do
    store=$(mktemp -d "$work/store.XXXX")
    out=$(mktemp -d "$work/out.XXXX")
    start=$(now)
    XDG_DATA_HOME="$store" OUT="$out" "$@" >/dev/null 2>&1 || true
    end=$(now)
    made=$(find "$store" "$out" -type f -name '*.jp*g' | wc -l)
    if [ "$made" -ne "$expected" ]; then
      echo "$* made $made thumbnails, not $expected" >&2
      exit 1
    fi
    echo "$end - $start" | bc -l
    rm -rf "$store" "$out"
  done | median
}

kv_batch=$(time_runs "$count" "$bin/kvthumb" batch "$work/batch" --jobs 2 --size large)
vips_batch=$(time_runs "$count" sh -c 'vipsthumbnail "$0"/batch/*.jpg -s 256 -o "$OUT/%s.jpg[Q=90]"' "$work")
kv_get=$(time_runs 1 "$bin/kvthumb" get "$work/photo24mp.jpg" --size large)
vips_get=$(time_runs 1 sh -c 'vipsthumbnail "$0/photo24mp.jpg" -s 256 -o "$OUT/%s.jpg[Q=90]"' "$work")

size24=$(vipsheader -f width "$work/photo24mp.jpg")x$(vipsheader -f height "$work/photo24mp.jpg")
printf '%-44s %14s %16s %8s\n' "case" "kvthumb (s)" "vipsthumbnail (s)" "ratio"
printf '%-44s %14.3f %16.3f %8.2f\n' "batch --jobs 2, $count 12-MP JPEGs, 256 px" "$kv_batch" "$vips_batch" \
  "$(echo "$kv_batch / $vips_batch" | bc -l)"
printf '%-44s %14.3f %16.3f %8.2f\n' "cold get, one ${size24} JPEG, 256 px" "$kv_get" "$vips_get" \
  "$(echo "$kv_get / $vips_get" | bc -l)"
