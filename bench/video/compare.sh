#!/usr/bin/env bash
# Video thumbnails, kvthumb against ffmpegthumbnailer, side by side in one run:
#   mp4    one process per video, a 30-second 1280x720 H.264 MP4 to a
#          256-pixel JPEG
#            kvthumb extract MOVIE -s 256 -f jpeg-hq -o out.jpg
#            ffmpegthumbnailer -i MOVIE -o out.jpg -s 256
#          goal: time ratio at most 1.5, peak memory ratio at most 1.5
#   batch  50 short videos of mixed containers and codecs
#            kvthumb batch DIR --jobs 2     (into a store of its own)
#            ffmpegthumbnailer once per file, two at a time
#          goal: time ratio at most 0.6
# The mp4 case runs RUNS times (default 7), the two tools taking turns; the
# batch case BATCH_RUNS times (default 3), each kvthumb run into a new store.
# Printed are median wall times (process start included), peak resident
# memory for the mp4 case, and the ratios.
# ffmpegthumbnailer is needed for this benchmark only: apt-get install ffmpegthumbnailer
# Usage: bench/video/compare.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
runs=${RUNS:-7}
batch_runs=${BATCH_RUNS:-3}
for tool in "$bin/kvthumb" ffmpegthumbnailer ffmpeg vipsheader /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KV_REGISTRY="$work/registry.reg"  # no log file: nothing is logged
export XDG_DATA_HOME="$work/data"

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff -f lavfi -i "mandelbrot=s=1280x720:r=25,format=yuv420p" -t 30 -c:v libx264 -preset veryfast -g 50 "$work/movie.mp4"

# 50 short videos: ten kinds of container and codec, five of each.
mkdir -p "$work/videos"
kinds=("mp4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"
       "mkv -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k"
       "webm -c:v libvpx -deadline realtime -cpu-used 8 -b:v 300k"
       "avi -c:v mjpeg -q:v 5"
       "ts -c:v libx264 -preset ultrafast -pix_fmt yuv420p"
       "mpg -c:v mpeg2video -q:v 5 -f vob"
       "flv -c:v flv1 -q:v 5"
       "ogv -c:v libtheora -q:v 5"
       "wmv -c:v wmv2 -q:v 5"
       "mov -c:v mpeg4 -q:v 5")
i=0
for kind in "${kinds[@]}"; do
  read -r ext args <<<"$kind"
  for n in 1 2 3 4 5; do
    # shellcheck disable=SC2086
    ff -f lavfi -i "testsrc2=s=640x360:r=25:d=$((4 + n))" $args "$work/videos/v$i-$n.$ext"
  done
  i=$((i + 1))
done
cat "$work/movie.mp4" "$work"/videos/* >/dev/null

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

# run_once NAME OUT COMMAND...: one run, "seconds kilobytes" appended to
# $work/NAME; a run that leaves no 256-pixel-wide picture in OUT stops the script.
run_once() {
  local name=$1 out=$2 start end
  shift 2
  rm -f "$out"
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  end=$(now)
  if [ "$(vipsheader -f width "$out" 2>/dev/null)" != 256 ]; then
    echo "$* made no 256-pixel thumbnail" >&2
    exit 1
  fi
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time")" >>"$work/$name"
}

# batch_once NAME COMMAND...: the wall time of one whole run
batch_once() {
  local name=$1 start end
  shift
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  end=$(now)
  echo "$end - $start" | bc -l >>"$work/$name"
}

ffmpegthumbnailer_all() {
  mkdir -p "$work/ft"
  find "$work/videos" -type f -print0 |
    xargs -0 -P 2 -I{} sh -c 'ffmpegthumbnailer -i "$1" -o "$2/$(basename "$1").jpg" -s 256' _ {} "$work/ft"
}

kvthumb_all() {
  rm -rf "$XDG_DATA_HOME"
  "$bin/kvthumb" batch "$work/videos" --jobs 2
}

figure() { cut -d' ' -f"$2" "$work/$1" | median; }
ratio() { echo "$1 / $2" | bc -l; }

for _ in $(seq "$runs"); do
  run_once mp4-kv "$work/kv.jpg" "$bin/kvthumb" extract "$work/movie.mp4" -o "$work/kv.jpg" -s 256 -f jpeg-hq
  run_once mp4-other "$work/ft.jpg" ffmpegthumbnailer -i "$work/movie.mp4" -o "$work/ft.jpg" -s 256
done
for _ in $(seq "$batch_runs"); do
  batch_once batch-kv kvthumb_all
  batch_once batch-other ffmpegthumbnailer_all
done
made=$(find "$XDG_DATA_HOME" -name '*.jpeg' | wc -l)

kv_t=$(figure mp4-kv 1) kv_m=$(figure mp4-kv 2) ot_t=$(figure mp4-other 1) ot_m=$(figure mp4-other 2)
echo "Video thumbnails; ratio = kvthumb / ffmpegthumbnailer"
printf '%-6s %8s %8s %6s   %8s %8s %6s   %s\n' case "kv s" "other s" ratio "kv KiB" "oth KiB" ratio goal
printf '%-6s %8.3f %8.3f %6.2f   %8d %8d %6.2f   %s\n' mp4 "$kv_t" "$ot_t" "$(ratio "$kv_t" "$ot_t")" \
  "$kv_m" "$ot_m" "$(ratio "$kv_m" "$ot_m")" "time <= 1.5, memory <= 1.5 (median of $runs)"
kv_b=$(median <"$work/batch-kv") ot_b=$(median <"$work/batch-other")
printf '%-6s %8.3f %8.3f %6.2f   %8s %8s %6s   %s\n' batch "$kv_b" "$ot_b" "$(ratio "$kv_b" "$ot_b")" \
  - - - "time <= 0.6 (median of $batch_runs; kvthumb made $made of 50)"
