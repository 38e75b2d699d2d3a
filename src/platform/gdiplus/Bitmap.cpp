#include "platform/gdiplus/Bitmap.h"

#include <cstdlib>

#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"

namespace Gdiplus {
namespace {

bool FitsSize(INT width, INT height) {
  return width > 0 && height > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= KVVips::kMaxPixels;
}

// The bytes that follow a DIB header: bit-field masks or the colour table.
std::size_t DibExtraBytes(const BITMAPINFOHEADER& h) {
  if (h.biCompression == BI_BITFIELDS) return 3 * sizeof(DWORD);
  if (h.biBitCount > 8) return 0;
  const std::size_t colours = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << h.biBitCount);
  return colours * sizeof(RGBQUAD);
}

std::size_t DibPixelBytes(const BITMAPINFOHEADER& h) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.biWidth))) *
                                    h.biBitCount + 31) / 32 * 4;
  return static_cast<std::size_t>(stride * static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.biHeight))));
}

}  // namespace

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (!KVVips::IsStarted()) {
    SetStatus(GdiplusNotInitialized);
    return;
  }
  if (format == PixelFormatUndefined || width < 1 || height < 1) {
    SetStatus(InvalidParameter);
    return;
  }
  if (!FitsSize(width, height)) {
    SetStatus(OutOfMemory);
    return;
  }
  KVVips::ImageRef black, blank;
  int result = vips_black(black.Out(), width, height, "bands", IsAlphaPixelFormat(format) ? 4 : 3, nullptr);
  if (result == 0)
    result = vips_copy(black.Get(), blank.Out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  if (SetStatus(KVGdiplus::StatusFromVips(result, OutOfMemory)) == Ok) SetNative(blank, format);
}

Bitmap::Bitmap(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData) {
  if (!KVVips::IsStarted()) {
    SetStatus(GdiplusNotInitialized);
    return;
  }
  if (!gdiBitmapInfo || !gdiBitmapData || gdiBitmapInfo->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetStatus(InvalidParameter);
    return;
  }
  const BITMAPINFOHEADER& header = gdiBitmapInfo->bmiHeader;
  const BYTE* pExtra = reinterpret_cast<const BYTE*>(gdiBitmapInfo->bmiColors);
  KVVips::ImageRef pixels;
  const int result = KVBmp::ReadDib(header, pExtra, DibExtraBytes(header), static_cast<const BYTE*>(gdiBitmapData),
                                    DibPixelBytes(header), pixels);
  if (SetStatus(KVGdiplus::StatusFromVips(result, InvalidParameter)) != Ok) return;
  SetNative(pixels, header.biBitCount == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB);
}

Bitmap::Bitmap(HBITMAP hbm, HPALETTE) { SetStatus(FromPixels(hbm, false)); }

Bitmap::Bitmap(HICON hicon) { SetStatus(FromPixels(hicon, true)); }

Status Bitmap::FromPixels(const KVRgbaPixels* pixels, bool bAlpha) {
  if (!KVVips::IsStarted()) return GdiplusNotInitialized;
  if (!pixels || pixels->rgba.size() != static_cast<std::size_t>(pixels->width) * pixels->height * 4)
    return InvalidParameter;
  if (!FitsSize(pixels->width, pixels->height)) return OutOfMemory;
  KVVips::ImageRef native;
  const int result = KVVips::FromRgba(pixels->rgba.data(), pixels->width, pixels->height, bAlpha, native);
  if (result != 0) return KVGdiplus::StatusFromVips(result, OutOfMemory);
  SetNative(native, bAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB);
  return Ok;
}

Bitmap* Bitmap::FromBITMAPINFO(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData) {
  return new Bitmap(gdiBitmapInfo, gdiBitmapData);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }

Bitmap* Bitmap::FromHICON(HICON hicon) { return new Bitmap(hicon); }

Bitmap* Bitmap::Clone() const { return new Bitmap(*this); }

}  // namespace Gdiplus
