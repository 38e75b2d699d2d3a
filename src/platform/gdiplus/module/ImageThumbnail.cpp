// A scaled copy of a picture, of exactly the size asked for.
#include <algorithm>
#include <climits>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/VipsPixels.h"
#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {

Status GetImageThumbnail(const GpImage* image, UINT thumbWidth, UINT thumbHeight, GpImage** thumbnail) {
  if (!image || !thumbnail) return Gdiplus::InvalidParameter;
  const int width = static_cast<int>(std::clamp<UINT>(thumbWidth, 1, INT32_MAX));
  const int height = static_cast<int>(std::clamp<UINT>(thumbHeight, 1, INT32_MAX));
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > KVVips::kMaxPixels)
    return Gdiplus::OutOfMemory;
  // Decoded anew from the encoded bytes where there are any, so that the
  // decoder can skip detail it would only throw away.
  KVVips::ImageRef scaled, srgb;
  int result = image->encoded ? KVVips::ThumbnailBuffer(image->encoded->data(), image->encoded->size(), width,
                                                        height, VIPS_SIZE_FORCE, scaled, image->route)
                              : vips_thumbnail_image(image->native.Get(), scaled.Out(), width, "height", height,
                                                     "size", VIPS_SIZE_FORCE, "no_rotate", TRUE, nullptr);
  if (result == 0) result = KVVips::ToSrgb8(scaled.Get(), srgb);
  KVVips::ImageRef pixels;
  if (result == 0) *pixels.Out() = vips_image_copy_memory(srgb.Get());
  if (!pixels) return StatusFromVips(-1);
  const Gdiplus::PixelFormat format = PixelFormatOf(pixels.Get());
  return NewMemoryImage(std::move(pixels), format, thumbnail);
}

}  // namespace KVGdiplus
