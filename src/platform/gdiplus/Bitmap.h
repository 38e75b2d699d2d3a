// Gdiplus::Bitmap: a picture made in memory — blank of a size and pixel
// format, or from a device-independent bitmap, a bitmap handle or an icon
// handle. Pixels are always copied; the source may go right after.
#pragma once

#include "platform/gdiplus/GdiHandles.h"
#include "platform/gdiplus/GdiTypes.h"
#include "platform/gdiplus/Image.h"

namespace Gdiplus {

class Bitmap : public Image {
 public:
  // Transparent black for a format with alpha, black otherwise.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A device-independent bitmap: the header with what follows it (colour
  // table or masks) and the pixel rows, bottom-up unless the height is
  // negative. 32-bit pixels are B, G, R and an unused byte.
  Bitmap(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData);
  // A bitmap handle's pixels without their alpha (PixelFormat32bppRGB).
  Bitmap(HBITMAP hbm, HPALETTE hpal);
  // An icon handle's pixels with their alpha (PixelFormat32bppARGB).
  explicit Bitmap(HICON hicon);

  static Bitmap* FromBITMAPINFO(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData);
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal);
  static Bitmap* FromHICON(HICON hicon);

  Bitmap* Clone() const override;

  // A new bitmap handle of the pixels composed over the background colour
  // (its alpha byte unused), or a new icon handle of the pixels with their
  // alpha. The caller frees it with DeleteObject or DestroyIcon.
  Status GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn);
  Status GetHICON(HICON* hicon);

 protected:
  friend class Image;

  Bitmap() = default;
  Bitmap(const Bitmap&) = default;

 private:
  // Has the module make the picture (make(api, &native) gives a status) and
  // takes it, or records the failing status.
  template <class Make>
  void Create(Make make);
  // A new handle of the type with the module's pixels (see GetImagePixels).
  template <class Handle>
  Status GetHandle(const ARGB* background, Handle** handle);
};

}  // namespace Gdiplus
