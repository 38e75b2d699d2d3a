// A picture's pixels handed out as RGBA rows, for the shell's bitmap and
// icon handles: either composed over a background colour or with their alpha.
#include <new>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"
#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

// The sRGB picture composed over the colour, without alpha.
int OverBackground(VipsImage* in, ARGB background, KVVips::ImageRef& out) {
  if (!vips_image_hasalpha(in)) {
    out = KVVips::ImageRef::AddRef(in);
    return 0;
  }
  VipsArrayDouble* colour =
      vips_array_double_newv(3, static_cast<double>((background >> 16) & 0xFF),
                             static_cast<double>((background >> 8) & 0xFF), static_cast<double>(background & 0xFF));
  KVVips::ImageRef flat;
  const int result = vips_flatten(in, flat.Out(), "background", colour, nullptr);
  vips_area_unref(VIPS_AREA(colour));
  if (result != 0) return -1;
  return vips_cast_uchar(flat.Get(), out.Out(), nullptr);
}

// Four 8-bit bands: an opaque alpha band is added where there is none.
int WithAlphaBand(VipsImage* in, KVVips::ImageRef& out) {
  if (vips_image_hasalpha(in)) {
    out = KVVips::ImageRef::AddRef(in);
    return 0;
  }
  return vips_bandjoin_const1(in, out.Out(), 255.0, nullptr);
}

}  // namespace

Status GetImagePixels(const GpImage* image, const ARGB* background, KVRgbaPixels* pixels) {
  if (!image || !pixels || !image->native) return InvalidParameter;
  VipsImage* native = image->native.Get();
  const int width = vips_image_get_width(native);
  const int height = vips_image_get_height(native);
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > KVVips::kMaxPixels)
    return OutOfMemory;
  KVVips::ImageRef srgb, composed, rgba;
  int result = KVVips::ToSrgb8(native, srgb);
  if (result == 0 && background) result = OverBackground(srgb.Get(), *background, composed);
  if (result == 0) result = WithAlphaBand(background ? composed.Get() : srgb.Get(), rgba);
  std::size_t cb = 0;
  void* pMemory = result == 0 ? vips_image_write_to_memory(rgba.Get(), &cb) : nullptr;
  if (!pMemory) return StatusFromVips(-1, OutOfMemory);
  Status status = Ok;
  try {
    const auto* pBytes = static_cast<const BYTE*>(pMemory);
    pixels->rgba.assign(pBytes, pBytes + cb);
    pixels->width = width;
    pixels->height = height;
  } catch (const std::bad_alloc&) {
    status = OutOfMemory;
  }
  g_free(pMemory);
  return status;
}

}  // namespace KVGdiplus
