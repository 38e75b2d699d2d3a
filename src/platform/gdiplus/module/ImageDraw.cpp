// Drawing a picture, scaled, into another: the part drawn is composed over
// what the target holds (source-over), and the result becomes the target's
// pixels in memory.
#include <algorithm>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"
#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

VipsKernel KernelOf(InterpolationMode mode) {
  switch (mode) {
    case InterpolationModeNearestNeighbor: return VIPS_KERNEL_NEAREST;
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBicubic: return VIPS_KERNEL_CUBIC;
    case InterpolationModeHighQuality: return VIPS_KERNEL_LANCZOS3;
    default: return VIPS_KERNEL_LINEAR;
  }
}

int WithAlpha(VipsImage* in, KVVips::ImageRef& out) {
  if (vips_image_hasalpha(in)) {
    out = KVVips::ImageRef::AddRef(in);
    return 0;
  }
  return vips_bandjoin_const1(in, out.Out(), 255.0, nullptr);
}

// The scaled picture placed at (x, y) over the target, source-over; the
// result keeps the target's bands.
int Compose(VipsImage* target, VipsImage* scaled, int x, int y, KVVips::ImageRef& out) {
  const bool bTargetAlpha = vips_image_hasalpha(target);
  const bool bCovers = x == 0 && y == 0 && vips_image_get_width(scaled) == vips_image_get_width(target) &&
                       vips_image_get_height(scaled) == vips_image_get_height(target);
  KVVips::ImageRef composed;
  if (bCovers && !vips_image_hasalpha(scaled)) {
    composed = KVVips::ImageRef::AddRef(scaled);
  } else {
    KVVips::ImageRef base, overlay, blended;
    if (WithAlpha(target, base) != 0 || WithAlpha(scaled, overlay) != 0) return -1;
    if (vips_composite2(base.Get(), overlay.Get(), blended.Out(), VIPS_BLEND_MODE_OVER, "x", x, "y", y, nullptr) != 0)
      return -1;
    if (vips_cast_uchar(blended.Get(), composed.Out(), nullptr) != 0) return -1;
  }
  if (bTargetAlpha) return WithAlpha(composed.Get(), out);
  if (!vips_image_hasalpha(composed.Get())) {
    out = composed;
    return 0;
  }
  return vips_extract_band(composed.Get(), out.Out(), 0, "n", 3, nullptr);
}

}  // namespace

Status DrawImage(GpImage* target, const GpImage* source, const Rect* pDest, const Rect* pSrc,
                 InterpolationMode mode) {
  if (!target || !source || !pDest || !pSrc) return InvalidParameter;
  const Rect& dest = *pDest;
  Rect src = *pSrc;
  if (dest.Width < 1 || dest.Height < 1 || src.Width < 1 || src.Height < 1) return InvalidParameter;
  if (static_cast<std::uint64_t>(dest.Width) * static_cast<std::uint64_t>(dest.Height) > KVVips::kMaxPixels)
    return OutOfMemory;
  // Only the part of the source rectangle that lies on the picture is drawn.
  const INT right = std::min<INT>(src.X + src.Width, vips_image_get_width(source->native.Get()));
  const INT bottom = std::min<INT>(src.Y + src.Height, vips_image_get_height(source->native.Get()));
  src.X = std::max<INT>(src.X, 0);
  src.Y = std::max<INT>(src.Y, 0);
  if (right <= src.X || bottom <= src.Y) return Ok;
  KVVips::ImageRef srgb, cut, scaled, composed;
  int result = KVVips::ToSrgb8(source->native.Get(), srgb);
  if (result == 0)
    result = vips_extract_area(srgb.Get(), cut.Out(), src.X, src.Y, right - src.X, bottom - src.Y, nullptr);
  if (result == 0) result = KVVips::ResizeExact(cut.Get(), dest.Width, dest.Height, KernelOf(mode), scaled);
  KVVips::ImageRef base;
  if (result == 0) result = KVVips::ToSrgb8(target->native.Get(), base);
  if (result == 0) result = Compose(base.Get(), scaled.Get(), dest.X, dest.Y, composed);
  KVVips::ImageRef pixels;
  if (result == 0) *pixels.Out() = vips_image_copy_memory(composed.Get());
  if (!pixels) return StatusFromVips(-1);
  // The target becomes a picture in memory of its own pixel format.
  target->native = std::move(pixels);
  target->encoded.reset();
  target->rawFormat = ImageFormatMemoryBMP;
  return Ok;
}

}  // namespace KVGdiplus
