// The module's one export: it starts libvips and hands out the table of the
// flat functions.
#include <new>

#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

// The copy shares the encoded bytes through the shared_ptr and adds a reference to the native
// picture.
Status CloneImage(const GpImage* image, GpImage** clone) {
  if (!image || !clone) return InvalidParameter;
  auto* p = new (std::nothrow) GpImage(*image);
  if (!p) return OutOfMemory;
  *clone = p;
  return Ok;
}

// Members are destroyed in reverse order, so native is released before the encoded bytes it may
// read.
void DisposeImage(GpImage* image) { delete image; }

// Both pointers must be non-null.
void GetImageInfo(const GpImage* image, GpImageInfo* info) {
  info->width = static_cast<UINT>(vips_image_get_width(image->native.Get()));
  info->height = static_cast<UINT>(vips_image_get_height(image->native.Get()));
  info->rawFormat = image->rawFormat;
  info->pixelFormat = image->pixelFormat;
}

// The initialiser is positional: the order must match the members of GdiplusFlatApi.
constexpr GdiplusFlatApi kApi{
    LoadImageFromStream, CreateBitmap,      CreateBitmapFromGdiDib, CreateBitmapFromPixels,
    CloneImage,          DisposeImage,      GetImageInfo,           GetImageThumbnail,
    SaveImageToStream,   SaveImageToFile,   DrawImage,              GetImagePixels,
};

}  // namespace

PixelFormat PixelFormatOf(VipsImage* image) {
  const bool bAlpha = vips_image_hasalpha(image);
  // Samples wider than one byte give 48 or 64 bits per pixel; for example, 16-bit RGBA gives
  // 64bppARGB.
  const bool bWide = vips_format_sizeof(vips_image_get_format(image)) > 1;
  if (bWide) return bAlpha ? PixelFormat64bppARGB : PixelFormat48bppRGB;
  return bAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

}  // namespace KVGdiplus

// A failed libvips start gives null, so no caller gets the table.
extern "C" __attribute__((visibility("default"))) const Gdiplus::GdiplusFlatApi* KVGdiplusFlatApi() {
  return KVVips::Start() ? &KVGdiplus::kApi : nullptr;
}
