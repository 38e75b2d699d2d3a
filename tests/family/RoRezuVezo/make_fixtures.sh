#!/usr/bin/env bash
# Makes the metadata library's test media with real encoders.
# Usage: make_fixtures.sh OUTDIR FIXTURE_BUILDER
set -euo pipefail
out=$1
builder=$2
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
tone=(-f lavfi -i sine=frequency=440:duration=1)
clip=(-f lavfi -i testsrc=size=160x120:duration=1:rate=25)

# Pictures: four distinct covers and the still images.
for c in red green blue yellow; do convert -size 48x32 "xc:$c" "cover_$c.jpg"; done
convert -size 40x30 xc:orange cover.png
convert -size 64x48 gradient:red-blue photo.jpg
for ext in png gif bmp tif webp; do convert photo.jpg "photo.$ext"; done
convert photo.jpg photo.heic 2>/dev/null || true
convert photo.jpg photo.ppm

# Audio.
ff "${tone[@]}" -c:a libmp3lame tone.mp3
ff "${tone[@]}" -c:a mp2 tone.mp2
ff "${tone[@]}" -ar 22050 -c:a libmp3lame tone22k.mp3
ff "${tone[@]}" -c:a aac -f adts tone.aac
ff "${tone[@]}" -c:a ac3 tone.ac3
ff "${tone[@]}" tone.wav
ff "${tone[@]}" tone.aiff
ff "${tone[@]}" tone.au
ff "${tone[@]}" -c:a flac tone.flac
ff "${tone[@]}" -c:a libvorbis tone.ogg
ff "${tone[@]}" -c:a libopus tone.opus
ff "${tone[@]}" -c:a wmav2 tone.wma
ff "${tone[@]}" -i cover_red.jpg -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic covr.m4a
ff "${tone[@]}" -i cover_red.jpg -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 \
  -metadata:s:v comment="Cover (front)" ffcover.mp3
# A cover larger than the head that content sniffing looks at: the ID3v2 tag
# alone fills the first 256 KiB.
convert -size 1200x1200 plasma:fractal -quality 98 big_cover.jpg
ff "${tone[@]}" -i big_cover.jpg -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 \
  -metadata:s:v comment="Cover (front)" bigcover.mp3
# An audio file with a picture track of two stills (a slideshow).
ff -f lavfi -i sine=frequency=440:duration=4 -loop 1 -framerate 0.5 -t 4 -i cover_blue.jpg \
  -map 0 -map 1 -c:a aac -c:v mjpeg -shortest -f mp4 slideshow.m4a

# Video in the containers the graph helper routes on.
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p clip.mp4
ff "${clip[@]}" "${tone[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac clip_av.mp4
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p -f mov clip.mov
ff "${clip[@]}" -c:v mjpeg clip.avi
ff "${clip[@]}" -c:v libvpx -b:v 100k clip.webm
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p clip.mkv
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p clip.ts
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p -f mpegts -mpegts_m2ts_mode 1 clip.m2ts
ff "${clip[@]}" -c:v mpeg2video -f vob clip.mpg
ff "${clip[@]}" -c:v mpeg1video -f mpeg clip_mpeg1.mpg
ff "${clip[@]}" -c:v flv1 clip.flv
ff "${clip[@]}" -c:v libtheora clip.ogv
ff "${clip[@]}" "${tone[@]}" -c:v wmv2 -c:a wmav2 clip.wmv
ff -f lavfi -i testsrc=size=352x288:duration=1:rate=25 -c:v h263 clip.3gp
ff "${clip[@]}" -c:v libx264 -pix_fmt yuv420p -f h264 clip.h264
# A container whose only stream is neither audio nor video.
printf '1\n00:00:00,000 --> 00:00:01,000\nHello\n\n' > subtitles.srt
ff -i subtitles.srt -c:s mov_text subtitles.mp4

# Pictures only TagLib writes, and damaged files.
"$builder" mp3pics tone.mp3 pictures.mp3 cover_red.jpg cover_green.jpg cover_blue.jpg cover.png
"$builder" mp3link tone.mp3 linked.mp3 "file:///covers/front.jpg"
"$builder" flacpic tone.flac picture.flac cover_green.jpg
"$builder" oggpic vorbis tone.ogg picture.ogg cover_red.jpg
"$builder" oggpic opus tone.opus picture.opus cover_red.jpg
"$builder" asf tone.wma picture.wma cover_red.jpg 33221100554477668899aabbccddeeff
"$builder" mp4implicit covr.m4a covr_implicit.m4a cover.png
"$builder" flacbomb picture.flac bomb.flac
"$builder" random random.bin 65536
"$builder" nullts nullpackets.ts 20
# ffcover.mp3's ID3v2 tag (its size is the header's last four bytes, seven
# bits each) over noise in place of the audio: tags that TagLib reads in a
# file that libavformat cannot open.
perl -e 'local $/; open my $f, "<:raw", "ffcover.mp3" or die; my $d = <$f>;
  my @s = unpack("C4", substr($d, 6, 4)); my $n = 10 + ($s[0] << 21 | $s[1] << 14 | $s[2] << 7 | $s[3]);
  open my $r, "<:raw", "random.bin" or die; my $noise = <$r>;
  open my $o, ">:raw", "tag_over_noise.mp3" or die; print $o substr($d, 0, $n), substr($noise, 0, 4096);'
# An MP4 cut before its index (moov comes last).
head -c "$(( $(stat -c %s clip_av.mp4) / 2 ))" clip_av.mp4 > truncated.mp4
: > empty.bin
touch stamp
