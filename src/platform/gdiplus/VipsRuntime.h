// libvips as one process-wide runtime: started once, on first demand, and
// never shut down (libvips cannot be started again once stopped). The GDI+
// layer and the image-processing library both stand on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdiplus/VipsObjectRef.h"

#include <vips/vips.h>

namespace KVVips {

using ImageRef = VipsObjectRef<VipsImage>;
using SourceRef = VipsObjectRef<VipsSource>;

// Largest picture (width × height) that is decoded at all: bigger ones are
// refused before any pixel is read, so a file that merely declares a huge
// size cannot take the process's memory or minutes of decoding.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// The libvips format modules ("vips-heif.so" and its kin, in the modules
// folder next to the library) that decoding may load. The PDF and slide
// modules are none of them: no route decodes their formats.
enum class FormatModule {
  Heif,    // HEIF and AVIF (libheif)
  Jxl,     // JPEG XL (libjxl)
  Magick,  // ImageMagick, which the decoder lets in for BMP only
};

// Starts libvips (with its operation cache off, its messages routed to the
// runtime log under "libvips" and GLib's under "GLib") on the first call; later
// calls only report whether that start succeeded. Safe from any thread.
// libvips would map every module of its modules folder at start, and with
// them libheif, its HEVC and AV1 decoders, ImageMagick, poppler and
// OpenSlide: it is started without them, and LoadModule brings in the one a
// picture needs. Where VIPSHOME is set, libvips is left to load the modules
// of that installation at start, as it would for any other program.
bool Start();
// Whether Start() has run and succeeded.
bool IsStarted();

// Loads the format module on the first call for it, once libvips has
// started; later calls only report whether it is there. True where its
// loaders are registered: loaded now, before, or by libvips at start.
// Safe from any thread.
bool LoadModule(FormatModule module);

}  // namespace KVVips
