/*
 * Decodes a TIFF held in memory through libtiff's RGBA interface into a four-band 8-bit sRGB
 * libvips image. Every refusal goes to libvips' error buffer through Fail.
 */
#include "platform/gdiplus/TiffRgbaReader.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdiplus/TiffMemoryFile.h"

namespace KVVips {
namespace {

int Fail(const char* pszWhy) {
  vips_error("tiffrgba", "%s", pszWhy);
  return -1;
}

}  // namespace

int CTiffRgbaReader::Read(const void* pData, std::size_t cb, ImageRef& out) {
  if (!CTiffMemoryFile::IsTiff(pData, cb)) return Fail("not a TIFF");
  CTiffMemoryFile file(pData, cb);
  // file is declared before the handle, so it is destroyed after the handle that reads through it.
  const TiffHandle tiff = file.Open();
  if (!tiff) return Fail("the TIFF header cannot be read");
  char szWhy[1024] = {};
  // TIFFRGBAImageOK writes its reason into the 1024-byte buffer, and that reason becomes the
  // libvips error.
  if (!TIFFRGBAImageOK(tiff.get(), szWhy)) return Fail(szWhy);
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      width == 0 || height == 0)
    return Fail("the TIFF has no size");
  // The product is taken in 64 bits and checked before the raster is allocated. A huge header can
  // therefore neither overflow the size nor force a vast allocation.
  if (std::uint64_t{width} * height > kMaxPixels) return Fail("the TIFF is larger than the pixel limit");
  std::vector<uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    return Fail("the TIFF's pixels cannot be read");
  // Each pixel is R, G, B, A from its lowest byte up: on a little-endian
  // machine that is the byte order in memory.
  static_assert(std::endian::native == std::endian::little, "the RGBA raster is read byte by byte");
  *out.Out() = vips_image_new_from_memory_copy(raster.data(), raster.size() * sizeof(uint32_t),
                                               static_cast<int>(width), static_cast<int>(height), 4,
                                               VIPS_FORMAT_UCHAR);
  // The raster was copied into the image, so the vector may be freed on return. A null image
  // already carries libvips' own error.
  if (!out) return -1;
  out.Get()->Type = VIPS_INTERPRETATION_sRGB;
  return 0;
}

}  // namespace KVVips
