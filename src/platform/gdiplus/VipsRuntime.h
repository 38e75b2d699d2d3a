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

// Starts libvips (with its operation cache off) on the first call; later
// calls only report whether that start succeeded. Safe from any thread.
bool Start();
// Whether Start() has run and succeeded.
bool IsStarted();

}  // namespace KVVips
