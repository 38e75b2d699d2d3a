// The shell's bitmap and icon handles: on this platform a handle owns its
// pixels, top row first, four bytes per pixel in the order R, G, B, A.
// A bitmap's alpha byte is not used; an icon's is its transparency.
#pragma once

#include <vector>

#include "platform/com/ComTypes.h"

struct KVRgbaPixels {
  INT width = 0;
  INT height = 0;
  std::vector<BYTE> rgba;
};

struct HBITMAP__ : KVRgbaPixels {};
struct HICON__ : KVRgbaPixels {};
struct HPALETTE__;

using HBITMAP = HBITMAP__*;
using HICON = HICON__*;
using HPALETTE = HPALETTE__*;

// A handle holding a copy of width × height RGBA pixels; null for a size
// below 1 or a null pixel pointer.
HBITMAP KVCreateBitmapHandle(INT width, INT height, const BYTE* pRGBA);
HICON KVCreateIconHandle(INT width, INT height, const BYTE* pRGBA);

// Free a handle and its pixels; FALSE for a null handle.
BOOL DeleteObject(HBITMAP hBitmap);
BOOL DestroyIcon(HICON hIcon);
