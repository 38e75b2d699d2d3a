#!/usr/bin/env bash
# Installs every build, run and test-time dependency with apt-get.
# Idempotent: packages already present are left alone. Works as root or via sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libtinyxml-dev libssl-dev libcli11-dev
  libvips-dev libexif-dev zlib1g-dev libtiff-dev libmagic-dev libtag1-dev
  libavformat-dev libavcodec-dev libavutil-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  ffmpeg imagemagick libimage-exiftool-perl libvips-tools python3 bc groff-base
  time
  # The desktop shell's stand-in: GIO's MIME database, icon themes, the
  # desktop's own thumbnailers (PDF, PostScript, DjVu and more from evince;
  # OpenDocument and OOXML from libgsf; EPUB and MOBI; raster pictures from
  # gdk-pixbuf; SVG from librsvg) and bubblewrap to run them in a sandbox.
  libglib2.0-dev shared-mime-info hicolor-icon-theme adwaita-icon-theme
  bubblewrap evince libgsf-bin gnome-epub-thumbnailer libgdk-pixbuf2.0-bin librsvg2-common
  # The fuzz targets (scripts/fuzz.sh): clang 16 (C++20 source_location) with
  # its libFuzzer and sanitizer runtimes.
  clang-16 libclang-rt-16-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
