/*
 * Builds GDI+ bitmaps through the flat API table that Flat supplies. Each constructor hands Create
 * a lambda that calls one creation function; Create keeps the native image only when both the
 * table lookup and the call succeed, and otherwise records the failing status. GetHBITMAP and
 * GetHICON share GetHandle, which allocates a handle and has GetImagePixels fill it.
 */
#include "platform/gdiplus/Bitmap.h"

#include <new>

namespace Gdiplus {

template <class Make>
void Bitmap::Create(Make make) {
  const GdiplusFlatApi* api = nullptr;
  GpImage* native = nullptr;
  Status s = Flat(api);
  if (s == Ok) s = make(*api, &native);
  // SetStatus passes the status through; after a failure no native image is set.
  if (SetStatus(s) == Ok) SetNative(native);
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  Create([&](const GdiplusFlatApi& api, GpImage** native) { return api.CreateBitmap(width, height, format, native); });
}

Bitmap::Bitmap(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData) {
  Create([&](const GdiplusFlatApi& api, GpImage** native) {
    return api.CreateBitmapFromGdiDib(gdiBitmapInfo, gdiBitmapData, native);
  });
}

// The palette is ignored; the icon constructor makes the same call with only the flag changed.
Bitmap::Bitmap(HBITMAP hbm, HPALETTE) {
  Create([&](const GdiplusFlatApi& api, GpImage** native) { return api.CreateBitmapFromPixels(hbm, FALSE, native); });
}

Bitmap::Bitmap(HICON hicon) {
  Create([&](const GdiplusFlatApi& api, GpImage** native) { return api.CreateBitmapFromPixels(hicon, TRUE, native); });
}

Bitmap* Bitmap::FromBITMAPINFO(const BITMAPINFO* gdiBitmapInfo, void* gdiBitmapData) {
  return new Bitmap(gdiBitmapInfo, gdiBitmapData);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }

Bitmap* Bitmap::FromHICON(HICON hicon) { return new Bitmap(hicon); }

Bitmap* Bitmap::Clone() const { return new Bitmap(*this); }

template <class Handle>
Status Bitmap::GetHandle(const ARGB* background, Handle** handle) {
  // Checked before any allocation, so a bitmap with no native image fails without side effects.
  if (!handle || !HasNative()) return SetStatus(InvalidParameter);
  const GdiplusFlatApi* api = nullptr;
  if (Status s = Flat(api); s != Ok) return SetStatus(s);
  // A failed allocation comes back as OutOfMemory rather than an exception.
  auto* p = new (std::nothrow) Handle();
  if (!p) return SetStatus(OutOfMemory);
  // On failure the handle is deleted and the caller's pointer is left untouched.
  if (Status s = api->GetImagePixels(Native(), background, p); s != Ok) {
    delete p;
    return SetStatus(s);
  }
  *handle = p;
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn) {
  const ARGB background = colorBackground.GetValue();
  return GetHandle(&background, hbmReturn);
}

Status Bitmap::GetHICON(HICON* hicon) { return GetHandle<HICON__>(nullptr, hicon); }

}  // namespace Gdiplus
