/*
 * Encodes a libvips image into file bytes. Encode first converts to 8-bit sRGB and hands BMP to
 * its own writer. Every other format goes to the libvips buffer saver, whose g_malloc'ed result
 * TakeBuffer copies into the caller's vector.
 */
#include "platform/gdiplus/VipsEncoder.h"

#include <algorithm>
#include <memory>

#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/VipsPixels.h"

namespace KVVips {
namespace {

// Copies the g_malloc'ed buffer of a libvips saver into out.
int TakeBuffer(int result, void* pBuffer, std::size_t cb, std::vector<unsigned char>& out) {
  // The owner frees the saver's buffer on every path, failure included, before or after the copy.
  std::unique_ptr<void, decltype(&g_free)> owner(pBuffer, &g_free);
  if (result != 0) return result;
  const auto* p = static_cast<const unsigned char*>(pBuffer);
  out.assign(p, p + cb);
  return 0;
}

}  // namespace

int Encode(VipsImage* in, EncodedFormat format, int jpegQuality, bool bStrip, std::vector<unsigned char>& out) {
  ImageRef srgb;
  if (ToSrgb8(in, srgb) != 0) return -1;
  if (format == EncodedFormat::Bmp) return KVBmp::Write(srgb.Get(), out);
  void* pBuffer = nullptr;
  std::size_t cb = 0;
  int result = -1;
  switch (format) {
    case EncodedFormat::Jpeg: {
      ImageRef flat;
      if (FlattenOnWhite(srgb.Get(), flat) != 0) return -1;
      // Quality is clamped to 1 through 100: 0 becomes 1, and 150 becomes 100.
      result = vips_jpegsave_buffer(flat.Get(), &pBuffer, &cb, "Q", std::clamp(jpegQuality, 1, 100), "strip", bStrip,
                                    nullptr);
      break;
    }
    case EncodedFormat::Png:
      result = vips_pngsave_buffer(srgb.Get(), &pBuffer, &cb, "strip", bStrip, nullptr);
      break;
    case EncodedFormat::Gif:
      result = vips_gifsave_buffer(srgb.Get(), &pBuffer, &cb, "strip", bStrip, nullptr);
      break;
    case EncodedFormat::Tiff:
      result = vips_tiffsave_buffer(srgb.Get(), &pBuffer, &cb, "strip", bStrip, nullptr);
      break;
    case EncodedFormat::Bmp:
      break;
  }
  return TakeBuffer(result, pBuffer, cb, out);
}

}  // namespace KVVips
