// Pixel conversions that every picture passes through before it is drawn or
// encoded. Each follows the libvips convention: 0 on success, -1 with the
// reason in libvips' error buffer.
#pragma once

#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

// A picture of width × height pixels of R, G, B, A bytes (copied), with or
// without the alpha band.
int FromRgba(const unsigned char* pRgba, int width, int height, bool bKeepAlpha, ImageRef& out);

// 8-bit sRGB with three bands, or four when the picture has alpha. 16-bit,
// grey, CMYK and other spaces are converted first, so alpha is never
// flattened in a space it does not belong to.
int ToSrgb8(VipsImage* in, ImageRef& out);

// An 8-bit sRGB picture with its alpha flattened onto white; a picture
// without alpha is passed on unchanged.
int FlattenOnWhite(VipsImage* in, ImageRef& out);

// The picture scaled to exactly width × height with the given kernel; alpha
// is scaled premultiplied so that transparent pixels do not bleed their colour.
int ResizeExact(VipsImage* in, int width, int height, VipsKernel kernel, ImageRef& out);

// The picture turned upright for an EXIF orientation value (1 to 8); other
// values leave it as it is.
int Orient(VipsImage* in, int orientation, ImageRef& out);

}  // namespace KVVips
