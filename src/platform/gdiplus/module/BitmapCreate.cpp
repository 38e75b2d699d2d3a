// Pictures made in memory: blank, from a device-independent bitmap, or from
// a bitmap or icon handle's pixels.
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"
#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

// The 64-bit product cannot overflow for two INTs. 16384 × 16384 = 2^28 fits; 16385 × 16384 is
// refused.
bool FitsSize(INT width, INT height) {
  return width > 0 && height > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= KVVips::kMaxPixels;
}

// The bytes that follow a DIB header: bit-field masks or the colour table.
std::size_t DibExtraBytes(const BITMAPINFOHEADER& h) {
  // The three DWORD masks take 12 bytes.
  if (h.biCompression == BI_BITFIELDS) return 3 * sizeof(DWORD);
  if (h.biBitCount > 8) return 0;
  // A biClrUsed of 0 means a full table: at 8 bits that is 256 entries × 4 = 1024 bytes.
  const std::size_t colours = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << h.biBitCount);
  return colours * sizeof(RGBQUAD);
}

std::size_t DibPixelBytes(const BITMAPINFOHEADER& h) {
  // Each row is padded to 4 bytes: a 3-pixel row at 24 bits gives (72 + 31) / 32 × 4 = 12 bytes.
  // abs covers the negative height of top-down DIBs.
  const std::uint64_t stride = (static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.biWidth))) *
                                    h.biBitCount + 31) / 32 * 4;
  return static_cast<std::size_t>(stride * static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.biHeight))));
}

}  // namespace

// The handle takes over native; every picture made here is reported as a memory bitmap.
Status NewMemoryImage(KVVips::ImageRef native, PixelFormat format, GpImage** image) {
  auto* p = new (std::nothrow) GpImage;
  if (!p) return OutOfMemory;
  p->native = std::move(native);
  p->rawFormat = ImageFormatMemoryBMP;
  p->pixelFormat = format;
  *image = p;
  return Ok;
}

Status CreateBitmap(INT width, INT height, PixelFormat format, GpImage** image) {
  // Bad arguments give InvalidParameter; a size over the pixel limit gives OutOfMemory instead.
  if (!image || format == PixelFormatUndefined || width < 1 || height < 1) return InvalidParameter;
  if (!FitsSize(width, height)) return OutOfMemory;
  KVVips::ImageRef black, blank;
  // vips_black sets every band to 0, so an alpha format starts fully transparent.
  int result = vips_black(black.Out(), width, height, "bands", IsAlphaPixelFormat(format) ? 4 : 3, nullptr);
  if (result == 0)
    result = vips_copy(black.Get(), blank.Out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  if (Status s = StatusFromVips(result, OutOfMemory); s != Ok) return s;
  return NewMemoryImage(std::move(blank), format, image);
}

Status CreateBitmapFromGdiDib(const BITMAPINFO* info, const void* bits, GpImage** image) {
  if (!image || !info || !bits || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return InvalidParameter;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const BYTE* pExtra = reinterpret_cast<const BYTE*>(info->bmiColors);
  KVVips::ImageRef pixels;
  const int result = KVBmp::ReadDib(header, pExtra, DibExtraBytes(header), static_cast<const BYTE*>(bits),
                                    DibPixelBytes(header), pixels);
  if (Status s = StatusFromVips(result, InvalidParameter); s != Ok) return s;
  // A 32-bit DIB is reported as 32bppRGB; every other bit count is reported as 24bppRGB.
  return NewMemoryImage(std::move(pixels), header.biBitCount == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB,
                        image);
}

Status CreateBitmapFromPixels(const KVRgbaPixels* pixels, BOOL bAlpha, GpImage** image) {
  // The buffer must hold exactly width × height × 4 bytes, for example 24 for 2 × 3.
  if (!image || !pixels || pixels->rgba.size() != static_cast<std::size_t>(pixels->width) * pixels->height * 4)
    return InvalidParameter;
  if (!FitsSize(pixels->width, pixels->height)) return OutOfMemory;
  KVVips::ImageRef native;
  const int result = KVVips::FromRgba(pixels->rgba.data(), pixels->width, pixels->height, bAlpha, native);
  if (result != 0) return StatusFromVips(result, OutOfMemory);
  // The format follows bAlpha, because FromRgba keeps or drops band 3 by the same flag.
  return NewMemoryImage(std::move(native), bAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB, image);
}

}  // namespace KVGdiplus
