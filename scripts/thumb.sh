#!/usr/bin/env bash
# Installs what is missing, builds, and thumbnails a file into the default
# per-user store, printing the cache file's path.
# Usage: scripts/thumb.sh [FILE]   (default: the sample photo of the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
scripts/build.sh normal >&2
file=${1:-samples/sample-photo.jpg}
exec build/bin/kvthumb get "$(realpath "$file")"
