/*
 * Turns libvips pictures into the forms the drawing and encoding code needs: RGBA bytes in, 8-bit
 * sRGB out, alpha flattened onto white, exact-size scaling and EXIF turning. Each function writes
 * into an ImageRef out-parameter and returns libvips' 0 or -1. Where nothing has to change, out
 * gets an added reference to the input rather than a new picture. ToSrgb8 hands its 8-bit result
 * to KeepAtMostFourBands, which drops any bands past colour and alpha.
 */
#include "platform/gdiplus/VipsPixels.h"

namespace KVVips {
namespace {

// Keeps the colour bands and, where there is one, the alpha band.
int KeepAtMostFourBands(VipsImage* in, ImageRef& out) {
  const int bands = vips_image_get_bands(in);
  const int keep = vips_image_hasalpha(in) ? 4 : 3;
  // Three bands, or four with alpha, pass on as they are, and so does any picture with fewer
  // bands.
  if (bands <= keep) {
    out = ImageRef::AddRef(in);
    return 0;
  }
  if (keep == 3) return vips_extract_band(in, out.Out(), 0, "n", 3, nullptr);
  // Colour plus alpha: the alpha is the last band.
  ImageRef colour, alpha;
  if (vips_extract_band(in, colour.Out(), 0, "n", 3, nullptr) != 0) return -1;
  // For example, with five bands and alpha, bands 0 to 2 are joined with band 4.
  if (vips_extract_band(in, alpha.Out(), bands - 1, nullptr) != 0) return -1;
  return vips_bandjoin2(colour.Get(), alpha.Get(), out.Out(), nullptr);
}

}  // namespace

int FromRgba(const unsigned char* pRgba, int width, int height, bool bKeepAlpha, ImageRef& out) {
  // The size is computed in size_t so that width × height × 4 cannot overflow int; pRgba must hold
  // exactly that many bytes.
  const std::size_t cb = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  ImageRef raw = ImageRef::Adopt(vips_image_new_from_memory_copy(pRgba, cb, width, height, 4, VIPS_FORMAT_UCHAR));
  if (!raw) return -1;
  ImageRef tagged;
  // Tagging the bands as sRGB lets ToSrgb8 see the picture as already 8-bit sRGB and leave it as
  // it is.
  if (vips_copy(raw.Get(), tagged.Out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) return -1;
  if (bKeepAlpha) {
    out = tagged;
    return 0;
  }
  // Band 3 (alpha) is dropped.
  return vips_extract_band(tagged.Get(), out.Out(), 0, "n", 3, nullptr);
}

int ToSrgb8(VipsImage* in, ImageRef& out) {
  ImageRef srgb;
  const bool bAlreadySrgb8 = vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_sRGB &&
                             vips_image_get_format(in) == VIPS_FORMAT_UCHAR;
  if (bAlreadySrgb8) {
    srgb = ImageRef::AddRef(in);
  } else if (vips_colourspace(in, srgb.Out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return -1;
  }
  ImageRef uchar;
  // A colourspace conversion can leave samples wider than 8 bits, for example from a 16-bit
  // source, so those are cast down.
  if (vips_image_get_format(srgb.Get()) == VIPS_FORMAT_UCHAR) {
    uchar = srgb;
  } else if (vips_cast_uchar(srgb.Get(), uchar.Out(), nullptr) != 0) {
    return -1;
  }
  return KeepAtMostFourBands(uchar.Get(), out);
}

int FlattenOnWhite(VipsImage* in, ImageRef& out) {
  if (!vips_image_hasalpha(in)) {
    out = ImageRef::AddRef(in);
    return 0;
  }
  // The white of 255 per band fits the 8-bit sRGB input this function expects.
  VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
  ImageRef flat;
  const int result = vips_flatten(in, flat.Out(), "background", white, nullptr);
  // The array is released whether or not the flatten succeeded.
  vips_area_unref(VIPS_AREA(white));
  if (result != 0) return -1;
  if (vips_image_get_format(flat.Get()) == VIPS_FORMAT_UCHAR) {
    out = flat;
    return 0;
  }
  return vips_cast_uchar(flat.Get(), out.Out(), nullptr);
}

int ResizeExact(VipsImage* in, int width, int height, VipsKernel kernel, ImageRef& out) {
  const int inWidth = vips_image_get_width(in);
  const int inHeight = vips_image_get_height(in);
  if (inWidth == width && inHeight == height) {
    out = ImageRef::AddRef(in);
    return 0;
  }
  const bool bAlpha = vips_image_hasalpha(in);
  ImageRef source = ImageRef::AddRef(in);
  // Alpha is premultiplied before scaling; Out() drops the added reference to in before the
  // premultiplied picture replaces it.
  if (bAlpha && vips_premultiply(in, source.Out(), nullptr) != 0) return -1;
  ImageRef scaled;
  // Each axis is scaled on its own: 200 × 100 to 50 × 50 gives a horizontal scale of 0.25 and a
  // vertical scale of 0.5.
  if (vips_resize(source.Get(), scaled.Out(), static_cast<double>(width) / inWidth, "vscale",
                  static_cast<double>(height) / inHeight, "kernel", kernel, nullptr) != 0)
    return -1;
  if (bAlpha) {
    ImageRef straight;
    if (vips_unpremultiply(scaled.Get(), straight.Out(), nullptr) != 0) return -1;
    // The unpremultiplied result is cast back to the input's sample format.
    if (vips_cast(straight.Get(), scaled.Out(), vips_image_get_format(in), nullptr) != 0) return -1;
  }
  // Rounding inside the resize may miss the size by a pixel: pad or trim.
  if (vips_image_get_width(scaled.Get()) == width && vips_image_get_height(scaled.Get()) == height) {
    out = scaled;
    return 0;
  }
  // The embed at (0, 0) trims any surplus, and it fills any shortfall by repeating the edge
  // pixels.
  return vips_embed(scaled.Get(), out.Out(), 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr);
}

int Orient(VipsImage* in, int orientation, ImageRef& out) {
  if (orientation < 2 || orientation > 8) {
    out = ImageRef::AddRef(in);
    return 0;
  }
  // libvips turns a picture by its orientation field: set it on a private
  // copy (the source picture may carry its own or none at all).
  ImageRef tagged;
  if (vips_copy(in, tagged.Out(), nullptr) != 0) return -1;
  // The orientation is written only on the copy, so in keeps its own metadata.
  vips_image_set_int(tagged.Get(), VIPS_META_ORIENTATION, orientation);
  return vips_autorot(tagged.Get(), out.Out(), nullptr);
}

}  // namespace KVVips
