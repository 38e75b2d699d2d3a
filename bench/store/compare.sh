#!/usr/bin/env bash
# kvthumb against vipsthumbnail on large photos, figures side by side:
#   1. batch: kvthumb batch --jobs 2 over COUNT 12-megapixel JPEGs (default
#      1,000; a small COUNT such as 20 makes a quick run), into an empty
#      store, against vipsthumbnail over the same files, two processes at a
#      time of 50 files each
#        kvthumb batch DIR --jobs 2 --size large
#        xargs -P2 -n 50 vipsthumbnail -s 256 -o OUT/%s.jpg[Q=90]
#      goal: time ratio at most 0.9; the batch's peak resident memory at most
#      1.3 times that of one vipsthumbnail process (the largest of them);
#      also printed, the batch's peak memory per worker (peak / jobs)
#   2. one cold kvthumb get of a 6000 x 4000 JPEG (empty store) against one
#      vipsthumbnail of the same file (256 pixels, quality 90).
# Each figure is the median of RUNS runs (default 3), the two tools of a row
# taking turns; wall time with process start included, peak resident memory
# from GNU time. The photos are read once before, so both read them from the
# page cache.
# Usage: bench/store/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
count=${COUNT:-1000}
runs=${RUNS:-3}
jobs=2
for tool in "$bin/kvthumb" vipsthumbnail vipsheader convert vips xargs /usr/bin/time bc; do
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

# run_once NAME EXPECTED COMMAND...: one run, its "seconds kilobytes" appended
# to $work/NAME. The command runs in a fresh store (XDG_DATA_HOME) and writes
# into $OUT; a run that does not leave EXPECTED thumbnails stops the script.
run_once() {
  local name=$1 expected=$2 store out start end made
  shift 2
  store=$(mktemp -d "$work/store.XXXX")
  out=$(mktemp -d "$work/out.XXXX")
  start=$(now)
  XDG_DATA_HOME="$store" OUT="$out" /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  end=$(now)
  made=$(find "$store" "$out" -type f -name '*.jp*g' | wc -l)
  if [ "$made" -ne "$expected" ]; then
    echo "$* made $made thumbnails, not $expected" >&2
    exit 1
  fi
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time")" >>"$work/$name"
  rm -rf "$store" "$out"
}

for _ in $(seq "$runs"); do
  run_once batch-kv "$count" "$bin/kvthumb" batch "$work/batch" --jobs "$jobs" --size large
  # GNU time's peak of xargs is that of its largest child.
  run_once batch-vips "$count" sh -c 'find "$0/batch" -name "*.jpg" -print0 |
    xargs -0 -P2 -n 50 vipsthumbnail -s 256 -o "$OUT/%s.jpg[Q=90]"' "$work"
  run_once get-kv 1 "$bin/kvthumb" get "$work/photo24mp.jpg" --size large
  run_once get-vips 1 sh -c 'exec vipsthumbnail "$0" -s 256 -o "$OUT/%s.jpg[Q=90]"' "$work/photo24mp.jpg"
done

# figure NAME FIELD: the median of one field (1 time, 2 memory) of NAME's runs
figure() { cut -d' ' -f"$2" "$work/$1" | median; }
ratio() { echo "$1 / $2" | bc -l; }

# row CASE NAME GOAL: one line of the table from the runs of NAME-kv and
# NAME-vips
row() {
  local kv_t kv_m ot_t ot_m
  kv_t=$(figure "$2-kv" 1) kv_m=$(figure "$2-kv" 2)
  ot_t=$(figure "$2-vips" 1) ot_m=$(figure "$2-vips" 2)
  printf '%-40s %8.3f %8.3f %6.2f   %8d %8d %6.2f   %s\n' "$1" \
    "$kv_t" "$ot_t" "$(ratio "$kv_t" "$ot_t")" \
    "$kv_m" "$ot_m" "$(ratio "$kv_m" "$ot_m")" "$3"
}

size24=$(vipsheader -f width "$work/photo24mp.jpg")x$(vipsheader -f height "$work/photo24mp.jpg")
echo "Median of $runs runs; ratio = kvthumb / vipsthumbnail; memory is peak resident KiB"
printf '%-40s %8s %8s %6s   %8s %8s %6s   %s\n' "case" "kv s" "vips s" "ratio" \
  "kv KiB" "vips KiB" "ratio" "goal (time, memory)"
row "batch --jobs $jobs, $count 12-MP JPEGs" batch "<= 0.9, <= 1.3"
row "cold get, one ${size24} JPEG" get "none set"
printf 'batch peak memory per worker: %d KiB\n' "$(($(figure batch-kv 2) / jobs))"
