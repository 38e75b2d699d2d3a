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

// Whether a BMP file has an OS/2 2.x header (16 to 64 bytes), whose colour
// table ImageMagick reads with entries of the wrong size: our reader reads
// such files.
bool HasOs2v2Header(const void* pData, std::size_t cb);

// A BMP file in memory: core (OS/2 1.x and 2.x), info and later header versions;
// 1-, 4- and 8-bit palettes, 16-, 24- and 32-bit pixels, bit-field masks.
// Run-length compression is refused.
int Read(const void* pData, std::size_t cb, KVVips::ImageRef& out);

// The reader that decodes a BMP file: ours (Read), or ImageMagick's, which
// also takes run-length rows and 24-bit bit fields. The two give an alpha
// channel to different files.
enum class Reader { Own, ImageMagick };

// What the headers of a BMP file say the reader will decode.
struct SHeader {
  int width = 0;
  int height = 0;  // rows, whichever way they are stored
  bool bAlpha = false;
};

// The picture's size, and whether the reader gives it an alpha channel, from
// the headers alone, so that a BMP is described without decoding it. Where
// a reader decides alpha by the alpha values themselves, they are scanned up
// to the first that is not zero. Fails where the headers or the length of
// the rows they describe make the reader fail (for our reader: wherever Read
// would fail). A picture past kMaxPixels, which is never to be decoded, is
// described by its size alone.
int ReadHeader(const void* pData, std::size_t cb, Reader reader, SHeader& out);

// A device-independent bitmap: its header, what follows the header (colour
// table or masks, cbExtra bytes), and cbBits bytes of pixel rows.
int ReadDib(const BITMAPINFOHEADER& header, const BYTE* pExtra, std::size_t cbExtra, const BYTE* pBits,
            std::size_t cbBits, KVVips::ImageRef& out);

// The picture as a 24-bit BMP file: a 40-byte BITMAPINFOHEADER, bottom-up
// rows padded to 4 bytes, alpha flattened onto white.
int Write(VipsImage* in, std::vector<BYTE>& out);

}  // namespace KVBmp
