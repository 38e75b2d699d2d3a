#!/usr/bin/env bash
# What a kvthumb process costs before and around its real work, each row
# against a peer run the same way in the same run:
#   get       kvthumb get FILE of a cached thumbnail against stat FILE
#             goal: time ratio at most 3
#   state     kvthumb state of 1,000 cached files in one process, per file:
#             (time of 1,000 - time of 1) / 999
#             goal: at most 30 us a file
#   jpeg      cold kvthumb extract of a 640 x 480 JPEG against vipsthumbnail,
#             256 pixels, JPEG of the highest quality for both
#               kvthumb extract PHOTO -s 256 -f jpeg-hq -o out.jpg
#               vipsthumbnail PHOTO -s 256 -o out.jpg[Q=100]
#             goal: time ratio at most 0.8
#   jpeg-big  the same for a 6000 x 4000 JPEG
#             goal: time ratio at most 1.0
#   text      kvthumb extract of a plain text file, which no extractor serves
#             (it fails), against stat
#             goal: time ratio at most 5
#   version,  kvthumb --version and kvthumb --help against stat, and the media
#   help      libraries they load (libvips, libmagic, libtag, libavformat,
#             libgst; seen with LD_DEBUG=files)
#             goal: none of them
# Every row runs RUNS times (default 21), kvthumb and its peer taking turns so
# that a change of load on the machine hits both alike; printed is the median
# wall time, process start included (each process is started by this shell,
# timed with $EPOCHREALTIME, so no helper process is counted). The inputs are
# read once before, so every run finds them in the page cache. Last comes
# where the time of a cache hit goes: the dynamic loader's own statistics and
# the shared objects the process loads.
# Usage: bench/startup/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
runs=${RUNS:-21}
kv="$bin/kvthumb"
for tool in "$kv" vipsthumbnail vipsheader convert vips stat bc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
export LC_ALL=C  # $EPOCHREALTIME with a decimal point

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KV_REGISTRY="$work/registry.reg"  # no log file: nothing is logged
export XDG_DATA_HOME="$work/data"        # the store, empty at first

# Photo-like pictures (fractal noise) of both sizes; 1,000 names for one
# small picture, all of them thumbnailed before the state row; a text file.
convert -size 1000x750 plasma:fractal -blur 0x1 "$work/seed.png"
vips resize "$work/seed.png" "$work/photo.jpg[Q=90]" 0.64
vips resize "$work/seed.png" "$work/photo-big.jpg[Q=90]" 6 --vscale 5.3333334
vips resize "$work/seed.png" "$work/tiny.jpg[Q=90]" 0.16
mkdir -p "$work/many"
for i in $(seq -w 1 1000); do ln "$work/tiny.jpg" "$work/many/photo$i.jpg"; done
printf 'Shopping list\n- bread\n- milk\n' >"$work/notes.txt"
cat "$work"/*.jpg "$work/notes.txt" >/dev/null

"$kv" get "$work/photo.jpg" >/dev/null
"$kv" batch "$work/many" --jobs 2 >/dev/null 2>&1
valid=$("$kv" state "$work"/many/*.jpg | grep -c '^KVTHUMBNAIL_STATE_VALID ' || true)
[ "$valid" -eq 1000 ] || { echo "only $valid of 1,000 thumbnails cached" >&2; exit 1; }
if "$kv" extract "$work/notes.txt" -o "$work/notes.jpg" >/dev/null 2>&1; then
  echo "kvthumb extract made a thumbnail of a text file" >&2
  exit 1
fi

# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# run_once NAME COMMAND...: the wall time of one run appended to $work/t.NAME;
# whether the command succeeds is checked elsewhere.
run_once() {
  local name=$1 start end
  shift
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l >>"$work/t.$name"
}

# thumbnail_once NAME OUT COMMAND...: run_once, then a run that leaves no
# 256-pixel-wide picture in OUT stops the script.
thumbnail_once() {
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  run_once "$name" "$@"
  if [ "$(vipsheader -f width "$out" 2>/dev/null)" != 256 ]; then
    echo "$* made no 256-pixel thumbnail" >&2
    exit 1
  fi
}

many=("$work"/many/*.jpg)
for _ in $(seq "$runs"); do
  run_once get "$kv" get "$work/photo.jpg"
  run_once stat stat "$work/photo.jpg"
  run_once state1 "$kv" state "${many[0]}"
  run_once state1000 "$kv" state "${many[@]}"
  thumbnail_once jpeg-kv "$work/kv.jpg" "$kv" extract "$work/photo.jpg" -s 256 -f jpeg-hq -o "$work/kv.jpg"
  thumbnail_once jpeg-vips "$work/vips.jpg" vipsthumbnail "$work/photo.jpg" -s 256 -o "$work/vips.jpg[Q=100]"
  thumbnail_once big-kv "$work/kv.jpg" "$kv" extract "$work/photo-big.jpg" -s 256 -f jpeg-hq -o "$work/kv.jpg"
  thumbnail_once big-vips "$work/vips.jpg" vipsthumbnail "$work/photo-big.jpg" -s 256 -o "$work/vips.jpg[Q=100]"
  run_once text "$kv" extract "$work/notes.txt" -o "$work/notes.jpg"
  run_once version "$kv" --version
  run_once help "$kv" --help
done

# figure NAME: the median of NAME's runs in milliseconds
figure() { median <"$work/t.$1" | awk '{printf "%.2f", $1 * 1000}'; }
ratio() { echo "$1 / $2" | bc -l; }

# row CASE KV_NAME PEER PEER_NAME GOAL: one line of the table
row() {
  local kv_ms peer_ms
  kv_ms=$(figure "$2") peer_ms=$(figure "$4")
  printf '%-9s %10.2f  %-13s %10.2f %7.2f   %s\n' "$1" "$kv_ms" "$3" "$peer_ms" "$(ratio "$kv_ms" "$peer_ms")" "$5"
}

# media_libraries ARGS...: the media libraries kvthumb ARGS loads, or "none"
media_libraries() {
  local found
  found=$(LD_DEBUG=files "$kv" "$@" 2>&1 >/dev/null |
            grep -oE 'file=[^ ]*(libvips|libmagic|libtag|libavformat|libgst)[^ ]*' | sed 's/^file=//' |
            sort -u | paste -sd' ')
  echo "${found:-none}"
}

stat_ms=$(figure stat)
state1=$(figure state1) state1000=$(figure state1000)
echo "Process start included, median of $runs runs; ratio = kvthumb / peer"
printf '%-9s %10s  %-13s %10s %7s   %s\n' "case" "kv ms" "peer" "peer ms" "ratio" "goal"
row get get stat stat "ratio <= 3"
# The state row's last figure is no ratio: the microseconds of each file
# after the first.
printf '%-9s %10.2f  %-13s %10.2f %7.1f   %s\n' "state" "$state1000" "state of 1" "$state1" \
  "$(echo "($state1000 - $state1) * 1000 / 999" | bc -l)" "<= 30 us a file (1,000 files; us a file in place of the ratio)"
row jpeg jpeg-kv vipsthumbnail jpeg-vips "ratio <= 0.8"
row jpeg-big big-kv vipsthumbnail big-vips "ratio <= 1.0"
row text text stat stat "ratio <= 5"
row version version stat stat "ratio: none set; libraries: none"
row help help stat stat "ratio: none set; libraries: none"
echo
echo "Media libraries loaded (goal: none):"
printf '  %-22s %s\n' "kvthumb --version" "$(media_libraries --version)"
printf '  %-22s %s\n' "kvthumb --help" "$(media_libraries --help)"
printf '  %-22s %s\n' "kvthumb get (cached)" "$(media_libraries get "$work/photo.jpg")"
printf '  %-22s %s\n' "kvthumb state" "$(media_libraries state "$work/photo.jpg")"

# Where the time of a cache hit goes: the loader's work on the objects linked
# in at start, the objects loaded later, and the rest (the store's own work
# and process exit) as the cache hit's time beyond --version.
echo
echo "Where the time of a cached get goes:"
debug=$(LD_DEBUG=files,statistics "$kv" get "$work/photo.jpg" 2>&1 >/dev/null)
at_start=$(grep -c 'needed by' <<<"$debug" || true)
later=$(grep -c 'dynamically loaded by' <<<"$debug" || true)
printf '  shared objects: %s linked in at start, %s loaded later\n' "$at_start" "$later"
{ grep 'dynamically loaded by' <<<"$debug" || true; } | sed -E 's/.*file=([^ ]*) .*dynamically loaded by ([^ ]*) .*/\1 \2/' |
  while read -r object by; do printf '    %s (by %s)\n' "${object##*/}" "${by##*/}"; done
grep -E 'total startup time in dynamic loader|time needed for relocation|time needed to load objects|final number of relocations:' \
  <<<"$debug" | sed -E 's/[[:space:]]+/ /g; s/^ ?[0-9]+: ?/  loader: /'
printf '  process with its libraries (--version): %.2f ms; the cache hit beyond it: %.2f ms; stat: %.2f ms\n' \
  "$(figure version)" "$(echo "$(figure get) - $(figure version)" | bc -l)" "$stat_ms"
