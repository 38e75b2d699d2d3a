#!/usr/bin/env bash
# Makes the seed folders of the fuzz targets with real encoders (ImageMagick,
# libvips, exiftool, ffmpeg), after the recipes of the tests' fixtures, plus
# the cover-art fixtures kept in tests/coverart and small hand-written texts.
# Usage: fuzz/make-seeds.sh OUTDIR — makes OUTDIR/<target>/ for each target.
# Every seed is a few kilobytes at most.
set -euo pipefail
out=${1:?usage: make-seeds.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rm -rf "$out"
mkdir -p "$out"/{uri,media_type,reg,rorezuvezo,extractor}
out=$(cd "$out" && pwd)

# Text seeds: one file per line of each list.
seed_lines() {
  local dir=$1 n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%b' "$line" > "$out/$dir/seed$n"
  done
}

seed_lines uri <<'URIS'
file:///pictures/photo.jpg
file://localhost/home/user/My%20Pictures/a.jpg
file:///C:/Users/x/a.jpg
file://server/share/dir/a.mp3
/home/user/Music/song with spaces.mp3
relative/path/video.mp4
C:\\\\Users\\\\x\\\\a.jpg
\\\\\\\\server\\\\share\\\\a.jpg
http://user:secret@example.com:8080/a/b/c.jpg?size=64&x=1#frag
https://[::1]:443/a%2Fb?q
ftp://192.168.1.1/pub/
urn:[bracketed]
mailto:someone@example.com
http://host/a/b/c\\n../d/e.jpg
file:///a/b/\\nc%C3%A9.jpg
URIS

seed_lines media_type <<'TYPES'
CONTAINER.MPEG4{VIDEO.H264,AUDIO.AAC}
CONTAINER.MP3{AUDIO.MPEG1_L3}
CONTAINER.ASF{AUDIO.WMA2,VIDEO.WMV2}
CONTAINER.MPEG4{SLIDESHOW.JPEG,AUDIO.AAC}
CONTAINER.JPEG{IMAGE.JPEG}
CONTAINER.MPEG2_TS{VIDEO.MPEG2,AUDIO.MPEG1_L2}
CONTAINER.AAC_ADTS{AUDIO.AAC}
CONTAINER.UNKNOWN{}
CONTAINER.MOV{VIDEO.UNKNOWN,,}
CONTAINER.MP3{AUDIO.MPEG1_L3}\\nimage/jpeg\\nimage/pjpeg
CONTAINER.MP3{AUDIO.MPEG1_L3}\\naudio/mpeg\\naudio/mp3
\\nvideo/mp4\\nVIDEO/MP4; codecs=avc1
TYPES

header='Windows Registry Editor Version 5.00\n\n'
seed_lines reg <<REGS
${header}[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarn\\\\KVRuntimeLogger]\\n"LogFile"="kv.log"\\n"Level"=dword:00000003\\n
${header}[HKEY_CURRENT_USER\\\\Software\\\\A]\\n@="default"\\n"Quoted \\\\"name\\\\""="C:\\\\\\\\dir\\\\\\\\"\\n\\n[-HKEY_CURRENT_USER\\\\Software\\\\B]\\n"Removed"=-\\n
REGEDIT4\\r\\n\\r\\n[HKEY_CLASSES_ROOT\\\\CLSID\\\\{6B1F0D50-3C4A-4E8B-9A57-1D2C3E4F5A61}]\\r\\n@="Extractor"\\r\\n"Bin"=hex:01,02,\\\\\\r\\n  03\\r\\n
\\xef\\xbb\\xbf${header}; comment\\n[HKEY_LOCAL_MACHINE\\\\A\\\\\\\\B\\\\]\\n"x"=dword:ffffffff\\n"y"=hex(2):41,00,00,00\\n
${header}[HKEY_CURRENT_USER\\\\Software\\\\Fuzz]\\n"a"="1"\\n\\x00sHKEY_CURRENT_USER\\tname\\tva"l\\\\ue\\ncHKEY_LOCAL_MACHINE\\\\X\\\\Y\\nwX\\tcount\\t7\\ntHKEY_CURRENT_USER\\\\Software\\nkHKEY_LOCAL_MACHINE\\\\X\\n
REGS

# Media: photos, audio with cover art, one-frame videos.
media=$(mktemp -d)
trap 'rm -rf "$media"' EXIT
cd "$media"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

convert -size 32x24 xc:red xc:lime +append \( -size 32x24 xc:blue xc:yellow +append \) -append quadrants.png
for ext in jpg gif webp tif; do vips copy quadrants.png "quadrants.$ext"; done
convert quadrants.png BMP3:quadrants_v3.bmp
convert quadrants.png BMP2:quadrants_v2.bmp
convert quadrants.png quadrants.ppm
vips copy quadrants.png quadrants.heic 2>/dev/null || rm -f quadrants.heic
convert -size 48x36 xc:none -fill 'rgba(255,0,0,0.5)' -draw 'rectangle 8,8 40,28' alpha.png
convert -size 48x36 xc:none -fill 'rgba(255,0,0,0.5)' -draw 'rectangle 8,8 40,28' -depth 16 alpha16.png
# An EXIF orientation and an embedded thumbnail.
convert -size 16x12 xc:magenta thumb.jpg
convert quadrants.png -rotate 90 orient6_thumb.jpg
exiftool -q -Orientation#=6 '-ThumbnailImage<=thumb.jpg' -overwrite_original orient6_thumb.jpg
rm thumb.jpg
# A PNG whose header declares 30000x30000 pixels.
python3 - <<'PY'
import struct, zlib
data = bytearray(open("quadrants.png", "rb").read())
data[16:24] = struct.pack(">II", 30000, 30000)
data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])) & 0xFFFFFFFF)
open("large_declared.png", "wb").write(data)
PY
head -c 300 quadrants.jpg > truncated.jpg

# Audio: the cover-art fixtures of the tests, and a few plain formats.
for f in front.mp3 front.flac front.m4a front.ogg front.opus front.wma several_types.mp3 link_existing.mp3; do
  cp "$root/tests/coverart/$f" "cover_$f"
done
tone=(-f lavfi -i sine=frequency=440:duration=0.2:sample_rate=8000 -ac 1)
ff "${tone[@]}" tone.wav
ff "${tone[@]}" -c:a aac -b:a 16k -f adts tone.aac
ff "${tone[@]}" -c:a mp2 -b:a 32k tone.mp2

# Videos of one small frame per container.
clip=(-f lavfi -i testsrc=size=64x48:rate=5 -frames:v 1)
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p clip.mp4
ff "${clip[@]}" -c:v mjpeg clip.avi
ff "${clip[@]}" -c:v mpeg2video clip.mpg
ff "${clip[@]}" -c:v mpeg2video -f mpegts clip.ts
ff "${clip[@]}" -c:v libvpx clip.webm
ff "${clip[@]}" -c:v flv1 clip.flv
ff "${clip[@]}" -c:v wmv2 clip.wmv
ff "${clip[@]}" -c:v libtheora clip.ogv

for f in *; do
  cp "$f" "$out/rorezuvezo/$f"
  # The extractor's seeds start with the format and size choices:
  # Format_Any at 64 pixels, and JPEG (low quality) at 128 with EXIF preferred.
  { printf '\x00\x03'; cat "$f"; } > "$out/extractor/any64_$f"
  { printf '\x0b\x04'; cat "$f"; } > "$out/extractor/jpeg128_$f"
done
echo "Seeds made in $out: $(find "$out" -type f | wc -l) files, $(du -sk "$out" | cut -f1) KiB"
