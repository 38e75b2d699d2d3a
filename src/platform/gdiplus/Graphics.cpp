#include "platform/gdiplus/Graphics.h"

#include <algorithm>
#include <utility>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"

namespace Gdiplus {
namespace {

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

Graphics::Graphics(Image* image) : m_pImage(image) {
  if (!image || !image->HasNative()) SetStatus(InvalidParameter);
}

Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Status Graphics::SetInterpolationMode(InterpolationMode interpolationMode) {
  if (interpolationMode < InterpolationModeDefault || interpolationMode > InterpolationModeHighQualityBicubic)
    return SetStatus(InvalidParameter);
  m_mode = interpolationMode;
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!image || !image->HasNative()) return SetStatus(InvalidParameter);
  const Rect whole(0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
  return SetStatus(Draw(image, Rect(x, y, width, height), whole));
}

Status Graphics::DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
  if (srcUnit != UnitPixel) return SetStatus(NotImplemented);
  return SetStatus(Draw(image, destRect, Rect(srcx, srcy, srcwidth, srcheight)));
}

Status Graphics::Draw(Image* image, const Rect& dest, Rect source) {
  if (!m_pImage || !m_pImage->HasNative() || !image || !image->HasNative()) return InvalidParameter;
  if (dest.Width < 1 || dest.Height < 1 || source.Width < 1 || source.Height < 1) return InvalidParameter;
  if (static_cast<std::uint64_t>(dest.Width) * static_cast<std::uint64_t>(dest.Height) > KVVips::kMaxPixels)
    return OutOfMemory;
  // Only the part of the source rectangle that lies on the picture is drawn.
  const INT right = std::min<INT>(source.X + source.Width, static_cast<INT>(image->GetWidth()));
  const INT bottom = std::min<INT>(source.Y + source.Height, static_cast<INT>(image->GetHeight()));
  source.X = std::max<INT>(source.X, 0);
  source.Y = std::max<INT>(source.Y, 0);
  if (right <= source.X || bottom <= source.Y) return Ok;
  KVVips::ImageRef srgb, cut, scaled, composed;
  int result = KVVips::ToSrgb8(image->Native(), srgb);
  if (result == 0)
    result = vips_extract_area(srgb.Get(), cut.Out(), source.X, source.Y, right - source.X, bottom - source.Y,
                               nullptr);
  if (result == 0) result = KVVips::ResizeExact(cut.Get(), dest.Width, dest.Height, KernelOf(m_mode), scaled);
  KVVips::ImageRef target;
  if (result == 0) result = KVVips::ToSrgb8(m_pImage->Native(), target);
  if (result == 0) result = Compose(target.Get(), scaled.Get(), dest.X, dest.Y, composed);
  KVVips::ImageRef pixels;
  if (result == 0) *pixels.Out() = vips_image_copy_memory(composed.Get());
  if (!pixels) return KVGdiplus::StatusFromVips(-1);
  m_pImage->SetNative(pixels, m_pImage->GetPixelFormat());
  return Ok;
}

Status Graphics::GetLastStatus() { return std::exchange(m_lastResult, Ok); }

Status Graphics::SetStatus(Status status) {
  if (status != Ok) m_lastResult = status;
  return status;
}

}  // namespace Gdiplus
