// TIFF layouts that libvips refuses (tiled images with separate planes,
// among others) decoded with libtiff's own RGBA reader: the first image of
// the file as 8-bit RGBA, turned as its orientation tag asks where the
// reader can (flips; not the transposing orientations). Only what the RGBA
// reader takes comes out: samples of 1, 2, 4, 8 or 16 bits, so 12-bit
// samples, for one, stay undecodable.
#pragma once

#include <cstddef>

#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

class CTiffRgbaReader {
 public:
  // 0 with the picture in out; -1 with a libvips error for bytes that are
  // no TIFF, a layout the reader does not take, damage, or a picture past
  // kMaxPixels.
  static int Read(const void* pData, std::size_t cb, ImageRef& out);
};

}  // namespace KVVips
