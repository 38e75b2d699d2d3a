// BMP, read and written by our own code: writing needs no outside encoder,
// and reading serves device-independent bitmaps from memory as well as BMP
// files where libvips has no loader for them. Results follow the libvips
// convention: 0 on success, -1 with the reason in libvips' error buffer.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdiplus/GdiTypes.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace KVBmp {

// Whether the bytes begin with the "BM" signature of a BMP file.
bool IsBmp(const void* pData, std::size_t cb);

// A BMP file in memory: core (OS/2), info and later header versions;
// 1-, 4- and 8-bit palettes, 16-, 24- and 32-bit pixels, bit-field masks.
// Run-length compression is refused.
int Read(const void* pData, std::size_t cb, KVVips::ImageRef& out);

// A device-independent bitmap: its header, what follows the header (colour
// table or masks, cbExtra bytes), and cbBits bytes of pixel rows.
int ReadDib(const BITMAPINFOHEADER& header, const BYTE* pExtra, std::size_t cbExtra, const BYTE* pBits,
            std::size_t cbBits, KVVips::ImageRef& out);

// The picture as a 24-bit BMP file: a 40-byte BITMAPINFOHEADER, bottom-up
// rows padded to 4 bytes, alpha flattened onto white.
int Write(VipsImage* in, std::vector<BYTE>& out);

}  // namespace KVBmp
