// The picture behind a GDI+ image handle, and the module's operations on it,
// one file each (the table that hands them out is GdiplusExports.cpp).
#pragma once

#include <memory>
#include <vector>

#include "platform/gdiplus/GdiplusFlat.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace Gdiplus {

// A libvips picture; one decoded from a stream keeps the encoded bytes, so
// that its pixels are decoded only when needed and a thumbnail can be decoded
// anew at a reduced size. Images are never changed in place by libvips, so a
// clone shares both with its original.
struct GpImage {
  // Declared before the native image, which may read from it, so that it is
  // released after it.
  std::shared_ptr<const std::vector<BYTE>> encoded;
  KVVips::ImageRef native;
  KVVips::DecodeRoute route = KVVips::DecodeRoute::CoverArt;
  GUID rawFormat = ImageFormatUndefined;
  PixelFormat pixelFormat = PixelFormatUndefined;
};

}  // namespace Gdiplus

namespace KVGdiplus {

using Gdiplus::GpImage;
using Gdiplus::Status;

// A new handle of a picture made in memory; OutOfMemory when none can be allocated.
Status NewMemoryImage(KVVips::ImageRef native, Gdiplus::PixelFormat format, GpImage** image);

// The pixel format that describes a libvips picture.
Gdiplus::PixelFormat PixelFormatOf(VipsImage* image);

Status LoadImageFromStream(IStream* stream, KVVips::DecodeRoute route, GpImage** image);
Status CreateBitmap(INT width, INT height, Gdiplus::PixelFormat format, GpImage** image);
Status CreateBitmapFromGdiDib(const BITMAPINFO* info, const void* bits, GpImage** image);
Status CreateBitmapFromPixels(const KVRgbaPixels* pixels, BOOL bAlpha, GpImage** image);
Status GetImageThumbnail(const GpImage* image, UINT width, UINT height, GpImage** thumbnail);
Status SaveImageToStream(const GpImage* image, IStream* stream, const CLSID* encoder,
                         const Gdiplus::EncoderParameters* params);
Status SaveImageToFile(const GpImage* image, const WCHAR* filename, const CLSID* encoder,
                       const Gdiplus::EncoderParameters* params);
Status DrawImage(GpImage* target, const GpImage* source, const Gdiplus::Rect* dest, const Gdiplus::Rect* src,
                 Gdiplus::InterpolationMode mode);
Status GetImagePixels(const GpImage* image, const Gdiplus::ARGB* background, KVRgbaPixels* pixels);

}  // namespace KVGdiplus
