#!/usr/bin/env bash
# Makes the cover-art fixtures of this folder with ffmpeg and TagLib (the small
# builder next to this script). Each category's cover has a colour of its own,
# so that a test can tell which picture became the thumbnail:
# front red, back green, booklet blue, other yellow, linked picture magenta.
# Run it again to remake every file; the results are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O1 -o "$work/builder" CoverArtFixtureBuilder.cpp $(pkg-config --cflags --libs taglib)
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Covers: 160x120 JPEGs of one colour.
for c in front:red back:lime booklet:blue other:yellow link:magenta; do
  ff -f lavfi -i "color=${c#*:}:s=160x120" -frames:v 1 -q:v 3 "$work/${c%%:*}.jpg"
done
cp "$work/link.jpg" linked_cover.jpg

sine=(-f lavfi -i sine=f=440:d=0.5:sample_rate=22050)
mp3=(-ac 1 -c:a libmp3lame -b:a 32k)

# Without any picture.
ff "${sine[@]}" "${mp3[@]}" no_art.mp3

# ffmpeg's own cover-art writers.
ff "${sine[@]}" -i "$work/front.jpg" -map 0 -map 1 "${mp3[@]}" -c:v copy -id3v2_version 3 \
  -metadata:s:v comment="Cover (front)" front.mp3
ff "${sine[@]}" -i "$work/back.jpg" -map 0 -map 1 "${mp3[@]}" -c:v copy -id3v2_version 3 \
  -metadata:s:v comment="Cover (back)" back_only.mp3
ff "${sine[@]}" -i "$work/front.jpg" -map 0 -map 1 -ac 1 -c:a flac -c:v copy -disposition:v attached_pic \
  -metadata:s:v comment="Cover (front)" front.flac
ff "${sine[@]}" -i "$work/front.jpg" -map 0 -map 1 -ac 1 -c:a aac -b:a 32k -c:v copy -disposition:v attached_pic \
  front.m4a

# Several picture types, none of them a front cover: other (0), leaflet (5),
# back (4), in that order. The back cover must win.
cp no_art.mp3 several_types.mp3
"$work/builder" id3 several_types.mp3 0:"$work/other.jpg" 5:"$work/booklet.jpg" 4:"$work/back.jpg"
# Only a leaflet page and another picture: the leaflet must win.
cp no_art.mp3 booklet_other.mp3
"$work/builder" id3 booklet_other.mp3 0:"$work/other.jpg" 5:"$work/booklet.jpg"

# Ogg Vorbis and Opus with a METADATA_BLOCK_PICTURE, ASF with WM/Picture.
ff "${sine[@]}" -ac 1 -c:a libvorbis -q:a 0 front.ogg
"$work/builder" xiph front.ogg "$work/front.jpg"
ff "${sine[@]}" -ac 1 -c:a libopus -b:a 16k front.opus
"$work/builder" xiph front.opus "$work/front.jpg"
ff "${sine[@]}" -ac 1 -c:a wmav2 -b:a 32k front.wma
"$work/builder" asf front.wma "$work/front.jpg"

# Linked pictures ("-->"), named relative to the audio file: an existing
# picture, a missing file, and a directory (the fixture folder itself).
for link in existing:linked_cover.jpg missing:no_such_cover.jpg directory:.; do
  cp no_art.mp3 "link_${link%%:*}.mp3"
  "$work/builder" link "link_${link%%:*}.mp3" "${link#*:}"
done

# Picture blocks that claim more bytes than the file has: the length of the
# FLAC PICTURE metadata block, and the size of the ID3v2 APIC frame.
python3 - <<'PY'
import struct

data = bytearray(open("front.flac", "rb").read())
pos = 4  # after "fLaC"
while True:
    header = data[pos]
    length = int.from_bytes(data[pos + 1:pos + 4], "big")
    if header & 0x7F == 6:
        data[pos + 1:pos + 4] = b"\xff\xff\xff"
        break
    if header & 0x80:
        raise SystemExit("front.flac has no PICTURE block")
    pos += 4 + length
open("overclaim.flac", "wb").write(data)

data = bytearray(open("front.mp3", "rb").read())
pos = data.index(b"APIC")
data[pos + 4:pos + 8] = struct.pack(">I", 0x00FFFFFF)
open("overclaim.mp3", "wb").write(data)
PY
ls -l
