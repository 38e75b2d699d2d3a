#include "platform/gdiplus/TiffRgbaReader.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace KVVips {
namespace {

// The bytes as libtiff's client file: read and seek only.
struct SMemoryFile {
  const unsigned char* pBytes;
  toff_t cb;
  toff_t pos;
};

tmsize_t ReadProc(thandle_t h, void* pBuffer, tmsize_t cbWanted) {
  auto* pFile = static_cast<SMemoryFile*>(h);
  if (cbWanted <= 0 || pFile->pos >= pFile->cb) return 0;
  const toff_t cb = std::min<toff_t>(static_cast<toff_t>(cbWanted), pFile->cb - pFile->pos);
  std::memcpy(pBuffer, pFile->pBytes + pFile->pos, static_cast<std::size_t>(cb));
  pFile->pos += cb;
  return static_cast<tmsize_t>(cb);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* pFile = static_cast<SMemoryFile*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = pFile->pos;
  if (whence == SEEK_END) base = pFile->cb;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  pFile->pos = base + offset;
  return pFile->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<SMemoryFile*>(h)->cb; }

int Fail(const char* pszWhy) {
  vips_error("tiffrgba", "%s", pszWhy);
  return -1;
}

}  // namespace

bool CTiffRgbaReader::IsTiff(const void* pData, std::size_t cb) {
  const auto* p = static_cast<const unsigned char*>(pData);
  if (!p || cb < 4) return false;
  const bool bLittle = p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0;
  const bool bBig = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43);
  return bLittle || bBig;
}

int CTiffRgbaReader::Read(const void* pData, std::size_t cb, ImageRef& out) {
  if (!IsTiff(pData, cb)) return Fail("not a TIFF");
  SMemoryFile file{static_cast<const unsigned char*>(pData), cb, 0};
  // "m": no memory mapping through the client's procedures.
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
      TIFFClientOpen("memory", "rm", &file, &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc, nullptr,
                     nullptr),
      &TIFFClose);
  if (!tiff) return Fail("the TIFF header cannot be read");
  char szWhy[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), szWhy)) return Fail(szWhy);
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      width == 0 || height == 0)
    return Fail("the TIFF has no size");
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
  if (!out) return -1;
  out.Get()->Type = VIPS_INTERPRETATION_sRGB;
  return 0;
}

}  // namespace KVVips
