// TIFFs whose samples neither libvips nor libtiff's RGBA reader takes, read
// through libtiff's scanline interface: integer samples of widths other than
// 1, 2, 4, 8, 16 and 32 bits (12 bits, say), and floating-point samples of
// 16 and 64 bits. libvips reads 16-bit floats as integers, which gives wrong
// colours, and refuses 64-bit ones. Grey and RGB pictures in strips, with an
// alpha sample or without; the samples of each pixel together or in separate
// planes.
#pragma once

#include <cstddef>

#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

class CTiffSampleReader {
 public:
  // Whether libvips would decode the first image to wrong values: it has
  // floating-point samples of 16 or 24 bits.
  static bool LibvipsMisreads(const void* pData, std::size_t cb);
  // Whether the first image's samples are of a kind this reader is for.
  static bool Takes(const void* pData, std::size_t cb);
  // 0 with the first image in out, integers as 16-bit RGB or grey, floats as
  // scRGB (alpha from 0 to 255, as libvips has it); -1 with a libvips error for a layout the
  // reader does not take (tiles, 24-bit floats, other colour spaces),
  // damage, or a picture past kMaxPixels.
  static int Read(const void* pData, std::size_t cb, ImageRef& out);
};

}  // namespace KVVips
