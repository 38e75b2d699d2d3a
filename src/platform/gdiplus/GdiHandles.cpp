/*
 * Makes and frees the shell's bitmap and icon handles. One template copies the caller's pixels
 * into a new handle of either type. The matching delete functions free what it made.
 */
#include "platform/gdiplus/GdiHandles.h"

#include <new>

namespace {

template <class Handle>
Handle* CreateHandle(INT width, INT height, const BYTE* pRGBA) {
  if (width < 1 || height < 1 || !pRGBA) return nullptr;
  // The nothrow form of new yields null instead of throwing when allocation fails.
  auto* p = new (std::nothrow) Handle();
  if (!p) return nullptr;
  p->width = width;
  p->height = height;
  try {
    // The size is widened to size_t before multiplying, so a 2 × 3 picture copies 24 bytes with no
    // INT overflow for large sizes. If the copy cannot allocate, the half-built handle is freed.
    p->rgba.assign(pRGBA, pRGBA + static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  return p;
}

}  // namespace

HBITMAP KVCreateBitmapHandle(INT width, INT height, const BYTE* pRGBA) {
  return CreateHandle<HBITMAP__>(width, height, pRGBA);
}

HICON KVCreateIconHandle(INT width, INT height, const BYTE* pRGBA) {
  return CreateHandle<HICON__>(width, height, pRGBA);
}

BOOL DeleteObject(HBITMAP hBitmap) {
  if (!hBitmap) return FALSE;
  delete hBitmap;
  return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
  if (!hIcon) return FALSE;
  delete hIcon;
  return TRUE;
}
