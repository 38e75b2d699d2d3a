#!/usr/bin/env bash
# Installs the build into a folder of its own, registers the component there
# with the installed kvthumb, builds examples/thumbnail-path.cpp against the
# installed headers and pkg-config file, and runs it: it must print the path
# of a JPEG cache file, and fail once the component is unregistered.
set -euo pipefail
build=$1 source=$2 libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/usr
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage" >/dev/null
for f in "$stage/$libdir/libkvcom.so" "$stage/$libdir/KVThumbnailIconsGen/libKVThumbnailIconsGen.so" \
         "$stage/$libdir/KVThumbnailIconsGen/KVThumbnailIconsGen.manifest" "$stage/bin/kvthumb" \
         "$stage/include/kvthumb/IKVThumbnailIconStore.h" "$stage/include/kvthumb/platform/com/Com.h" \
         "$stage/$libdir/pkgconfig/kvthumb.pc"; do
  [ -e "$f" ] || fail "not installed: ${f#$work/}"
done

export KV_REGISTRY=$work/registry.reg KV_SYSTEM_REGISTRY=$work/machine.reg XDG_DATA_HOME=$work/data
"$stage/bin/kvthumb" register >/dev/null || fail "kvthumb register"
grep -q "InprocServer32" "$KV_REGISTRY" || fail "register wrote no server"
grep -qF "$stage/$libdir/KVThumbnailIconsGen/libKVThumbnailIconsGen.so" "$KV_REGISTRY" ||
  fail "the registered server is not the installed library"

# The pkg-config file finds its prefix from where it lies.
flags=$(PKG_CONFIG_PATH=$stage/$libdir/pkgconfig pkg-config --cflags --libs kvthumb)
case "$flags" in *"$stage/$libdir"*) ;; *) fail "pkg-config points elsewhere: $flags" ;; esac
# shellcheck disable=SC2086
c++ -std=c++20 "$source/examples/thumbnail-path.cpp" $flags -o "$work/thumbnail-path" || fail "the example does not build"
needed=$(readelf -d "$work/thumbnail-path" | grep NEEDED | grep -o 'lib[A-Za-z0-9_]*' | sort -u | tr '\n' ' ')
case "$needed" in *KVThumbnailIconsGen*) fail "the example links the component: $needed" ;; esac

photo=$work/photo.jpg
cp "$source/samples/sample-photo.jpg" "$photo"
out=$(LD_LIBRARY_PATH=$stage/$libdir "$work/thumbnail-path" "$photo") || fail "the example failed"
[ -f "$out" ] || fail "printed '$out', which is no file"
[ "$(head -c 3 "$out" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "$out is no JPEG"
case "$out" in "$XDG_DATA_HOME"/*) ;; *) fail "$out is outside the user's store" ;; esac

"$stage/bin/kvthumb" unregister >/dev/null || fail "kvthumb unregister"
if LD_LIBRARY_PATH=$stage/$libdir "$work/thumbnail-path" "$photo" 2>/dev/null; then
  fail "the example still found the component after unregister"
fi
echo "staged install: example printed $out"
