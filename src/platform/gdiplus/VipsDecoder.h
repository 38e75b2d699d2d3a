// Decoding of encoded pictures held in memory. Results follow the libvips
// convention: 0 on success, -1 with the reason in libvips' error buffer.
// Damage that a decoder reports as an error, truncation included, fails the
// decoding; mere warnings, common in pictures from the wild, do not.
#pragma once

#include <cstddef>

#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

// The short name of what decodes the bytes ("jpegload_buffer", or
// "kvbmpload" for our own BMP reader), or null when nothing recognises them. ImageMagick, which would
// take almost any file, is let in for BMP only.
const char* FindLoader(const void* pData, std::size_t cb);

// The picture of the bytes with its header read; pixels are decoded when
// first needed, so the bytes must outlive the picture. A truncated file fails
// when its pixels are read.
int LoadBuffer(const void* pData, std::size_t cb, ImageRef& out);

// The picture of the bytes scaled into width × height (size tells whether it
// may grow, shrink, or is forced to that size), decoded at a reduced size
// where the format allows it. The orientation tag is not applied.
int ThumbnailBuffer(const void* pData, std::size_t cb, int width, int height, VipsSize size, ImageRef& out);

// Whether the picture is small enough to be decoded (kMaxPixels).
bool FitsPixelLimit(VipsImage* image);

}  // namespace KVVips
