#include "platform/gdiplus/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gdiplus/VipsPixels.h"

namespace KVBmp {
namespace {

constexpr const char* kDomain = "bmp";
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

// OS/2 2.x headers are 16 to 64 bytes long: the info header's fields as far
// as they reach, the rest zero. Their colour tables have 4-byte entries, as
// the info header's do. The lengths of the info header's later versions
// (52 and 56 bytes) are theirs.
bool IsOs2v2HeaderSize(std::size_t cb) { return cb >= 16 && cb <= 64 && cb != 40 && cb != 52 && cb != 56; }

std::uint16_t Le16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe16(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void PutLe32(BYTE* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

int Fail(const char* pszWhy) {
  vips_error(kDomain, "%s", pszWhy);
  return -1;
}

// How the pixel rows of a bitmap are laid out and what their values mean.
struct SDibLayout {
  int width = 0;
  int height = 0;
  bool bBottomUp = true;
  int bitCount = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha (bit fields only)
  bool bMasks = false;
  std::vector<RGBQUAD> palette;
};

// The parts of a BMP file: its header (also in the 40-byte form), what lies
// between the header and the rows (colour table or masks), and the rows.
struct SBmpFile {
  BITMAPINFOHEADER h{};
  const BYTE* pHeader = nullptr;
  std::size_t cbHeader = 0;
  const BYTE* pExtra = nullptr;
  std::size_t cbExtra = 0;
  const BYTE* pBits = nullptr;
  std::size_t cbBits = 0;
};

// One channel of a bit-field pixel, scaled to 8 bits.
BYTE Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
  return static_cast<BYTE>(((value & mask) >> shift) * 255 / max);
}

// The value of pixel x of a row of 16- or 32-bit pixels.
std::uint32_t PixelValue(const SDibLayout& d, const BYTE* row, int x) {
  return d.bitCount == 16 ? Le16(row + static_cast<std::size_t>(x) * 2) : Le32(row + static_cast<std::size_t>(x) * 4);
}

std::uint64_t Stride(const SDibLayout& d) { return (static_cast<std::uint64_t>(d.width) * d.bitCount + 31) / 32 * 4; }

int CheckRows(const SDibLayout& d, std::size_t cbBits) {
  if (Stride(d) * static_cast<std::uint64_t>(d.height) > cbBits) return Fail("pixel rows are truncated");
  return 0;
}

// Whether the channel under the mask is other than zero anywhere in rows of
// 16- or 32-bit pixels (whose length was checked).
bool AnyUnderMask(const SDibLayout& d, const BYTE* pBits, std::uint32_t mask) {
  const std::uint64_t stride = Stride(d);
  for (int y = 0; y < d.height; ++y) {
    const BYTE* row = pBits + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < d.width; ++x) {
      if (Channel(PixelValue(d, row, x), mask) != 0) return true;
    }
  }
  return false;
}

// The colour of pixel x of one row, as R, G, B, A.
void ReadPixel(const SDibLayout& d, const BYTE* row, int x, BYTE* rgba) {
  rgba[3] = 255;
  if (d.bitCount <= 8) {
    const std::size_t bit = static_cast<std::size_t>(x) * d.bitCount;
    const int shift = 8 - d.bitCount - static_cast<int>(bit % 8);
    const std::size_t index = (row[bit / 8] >> shift) & ((1u << d.bitCount) - 1);
    const RGBQUAD c = index < d.palette.size() ? d.palette[index] : RGBQUAD{};
    rgba[0] = c.rgbRed;
    rgba[1] = c.rgbGreen;
    rgba[2] = c.rgbBlue;
    return;
  }
  if (d.bitCount == 24) {
    const BYTE* p = row + static_cast<std::size_t>(x) * 3;
    rgba[0] = p[2];
    rgba[1] = p[1];
    rgba[2] = p[0];
    return;
  }
  const std::uint32_t value = PixelValue(d, row, x);
  for (int c = 0; c < 3; ++c) rgba[c] = Channel(value, d.masks[c]);
  if (d.masks[3]) rgba[3] = Channel(value, d.masks[3]);
}

// Unpacks the rows into R, G, B, A bytes, top row first.
int DecodeRows(SDibLayout& d, const BYTE* pBits, std::size_t cbBits, KVVips::ImageRef& out) {
  if (CheckRows(d, cbBits) != 0) return -1;
  // An alpha mask over nothing but zeros is an unused byte, not transparency.
  if (d.masks[3] != 0 && !AnyUnderMask(d, pBits, d.masks[3])) d.masks[3] = 0;
  const std::uint64_t stride = Stride(d);
  const std::size_t pixels = static_cast<std::size_t>(d.width) * d.height;
  std::vector<BYTE> rgba(pixels * 4);
  for (int y = 0; y < d.height; ++y) {
    const int stored = d.bBottomUp ? d.height - 1 - y : y;
    const BYTE* row = pBits + static_cast<std::size_t>(stored) * stride;
    BYTE* dst = rgba.data() + static_cast<std::size_t>(y) * d.width * 4;
    for (int x = 0; x < d.width; ++x, dst += 4) ReadPixel(d, row, x, dst);
  }
  return KVVips::FromRgba(rgba.data(), d.width, d.height, d.masks[3] != 0, out);
}

// Checks the header's size and bit count and fills the layout's size and
// default masks; whether the compression is read is the reader's to say.
int Describe(const BITMAPINFOHEADER& h, SDibLayout& d) {
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return Fail("bad bitmap size");
  d.width = h.biWidth;
  d.height = std::abs(h.biHeight);
  d.bBottomUp = h.biHeight > 0;
  d.bitCount = h.biBitCount;
  switch (d.bitCount) {
    case 1: case 4: case 8: case 24: break;
    case 16: d.masks[0] = 0x7C00; d.masks[1] = 0x03E0; d.masks[2] = 0x001F; break;
    case 32: d.masks[0] = 0xFF0000; d.masks[1] = 0xFF00; d.masks[2] = 0xFF; break;
    default: return Fail("unsupported bit count");
  }
  return 0;
}

bool IsTooLarge(const SDibLayout& d) {
  return static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height) > KVVips::kMaxPixels;
}

// Whether the reader reads rows of that compression and bit count: ours
// reads plain rows and 16- and 32-bit bit fields; ImageMagick also reads
// 24-bit bit fields and run-length rows of 8 and 4 bits.
bool ReadsRows(Reader reader, DWORD compression, int bitCount) {
  const bool bMagick = reader == Reader::ImageMagick;
  switch (compression) {
    case BI_RGB: return true;
    case BI_BITFIELDS: return bitCount == 16 || bitCount == 32 || (bMagick && bitCount == 24);
    case BI_RLE8: return bMagick && bitCount == 8;
    case BI_RLE4: return bMagick && bitCount == 4;
    default: return false;
  }
}

int CheckCompression(Reader reader, const BITMAPINFOHEADER& h, SDibLayout& d) {
  if (!ReadsRows(reader, h.biCompression, d.bitCount)) return Fail("compressed bitmaps are not supported");
  d.bMasks = h.biCompression == BI_BITFIELDS;
  return 0;
}

// Describe, then what our reader refuses besides: a picture past the pixel
// limit, and compression it does not read.
int DescribeForOwnReader(const BITMAPINFOHEADER& h, SDibLayout& d) {
  if (Describe(h, d) != 0) return -1;
  if (IsTooLarge(d)) return Fail("bitmap is too large");
  return CheckCompression(Reader::Own, h, d);
}

// Bit-field masks: red, green and blue, then alpha where there is room.
int ReadMasks(const BYTE* p, std::size_t cb, SDibLayout& d) {
  if (cb < 12) return Fail("bit-field masks are missing");
  for (int i = 0; i < 3; ++i) d.masks[i] = Le32(p + 4 * i);
  d.masks[3] = cb >= 16 ? Le32(p + 12) : 0;
  return 0;
}

// The masks of a file: version 2 and later headers hold them themselves
// (alpha from version 3 on); the 40-byte header is followed by them.
int ReadFileMasks(const SBmpFile& f, SDibLayout& d) {
  if (f.cbHeader > kInfoHeaderSize) return ReadMasks(f.pHeader + kInfoHeaderSize, f.cbHeader - kInfoHeaderSize, d);
  return ReadMasks(f.pExtra, f.cbExtra, d);
}

// The colour table of a palette bitmap (entries of cbEntry bytes).
void ReadPalette(const BITMAPINFOHEADER& h, const BYTE* p, std::size_t cb, std::size_t cbEntry, SDibLayout& d) {
  if (d.bitCount > 8) return;
  std::size_t count = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << d.bitCount);
  count = std::min(count, cb / cbEntry);
  for (std::size_t i = 0; i < count; ++i, p += cbEntry) d.palette.push_back(RGBQUAD{p[0], p[1], p[2], 0});
}

// The header of a BMP file, any version, in the 40-byte form; cbHeader
// receives how long it was in the file.
int ParseInfoHeader(const BYTE* p, std::size_t cb, BITMAPINFOHEADER& h, std::size_t& cbHeader) {
  if (cb < 4) return Fail("file is truncated");
  cbHeader = Le32(p);
  if (cbHeader > cb) return Fail("file is truncated");
  h = BITMAPINFOHEADER{};
  if (cbHeader == kCoreHeaderSize) {
    h.biWidth = Le16(p + 4);
    h.biHeight = Le16(p + 6);
    h.biBitCount = Le16(p + 10);
    return 0;
  }
  if (cbHeader < kInfoHeaderSize && !IsOs2v2HeaderSize(cbHeader)) return Fail("unknown header version");
  h.biWidth = static_cast<LONG>(Le32(p + 4));
  h.biHeight = static_cast<LONG>(Le32(p + 8));
  h.biBitCount = Le16(p + 14);
  h.biCompression = cbHeader >= 20 ? Le32(p + 16) : BI_RGB;
  h.biClrUsed = cbHeader >= 36 ? Le32(p + 32) : 0;
  // OS/2's compression 3 and 4 are Huffman coding and 24-bit runs.
  if (IsOs2v2HeaderSize(cbHeader) && h.biCompression != BI_RGB && h.biCompression != BI_RLE8 &&
      h.biCompression != BI_RLE4) {
    return Fail("OS/2 Huffman and 24-bit run-length bitmaps are not supported");
  }
  return 0;
}

// Finds the parts of a BMP file, checking that they lie within it.
int SplitFile(const void* pData, std::size_t cb, SBmpFile& f) {
  if (!IsBmp(pData, cb)) return Fail("not a BMP file");
  const BYTE* p = static_cast<const BYTE*>(pData);
  const std::uint32_t offBits = Le32(p + 10);
  f.pHeader = p + kFileHeaderSize;
  if (ParseInfoHeader(f.pHeader, cb - kFileHeaderSize, f.h, f.cbHeader) != 0) return -1;
  if (offBits > cb || offBits < kFileHeaderSize + f.cbHeader) return Fail("bad pixel offset");
  f.pExtra = f.pHeader + f.cbHeader;
  f.cbExtra = offBits - kFileHeaderSize - f.cbHeader;
  f.pBits = p + offBits;
  f.cbBits = cb - offBits;
  return 0;
}

// Whether ImageMagick decodes the file with an alpha channel: bit fields
// under a header longer than 40 bytes, with an alpha mask that is not zero
// (taken from where a version 3 header holds it, even where a shorter header
// has ended before); 32-bit plain rows under a 40-byte header where any
// pixel's fourth byte is not zero.
bool ImageMagickAlpha(const SBmpFile& f, const SDibLayout& d) {
  constexpr std::size_t kAlphaMaskOffset = 52;
  if (f.h.biCompression == BI_BITFIELDS) {
    const BYTE* pEnd = f.pBits + f.cbBits;
    if (f.cbHeader <= kInfoHeaderSize || pEnd - f.pHeader < static_cast<std::ptrdiff_t>(kAlphaMaskOffset + 4)) {
      return false;
    }
    return Le32(f.pHeader + kAlphaMaskOffset) != 0;
  }
  return f.h.biCompression == BI_RGB && d.bitCount == 32 && f.cbHeader == kInfoHeaderSize &&
         AnyUnderMask(d, f.pBits, 0xFF000000u);
}

}  // namespace

bool IsBmp(const void* pData, std::size_t cb) {
  return cb >= kFileHeaderSize + kCoreHeaderSize && std::memcmp(pData, "BM", 2) == 0;
}

bool HasOs2v2Header(const void* pData, std::size_t cb) {
  if (!IsBmp(pData, cb)) return false;
  return IsOs2v2HeaderSize(Le32(static_cast<const BYTE*>(pData) + kFileHeaderSize));
}

int ReadDib(const BITMAPINFOHEADER& header, const BYTE* pExtra, std::size_t cbExtra, const BYTE* pBits,
            std::size_t cbBits, KVVips::ImageRef& out) {
  SDibLayout d;
  if (DescribeForOwnReader(header, d) != 0) return -1;
  if (d.bMasks && ReadMasks(pExtra, cbExtra, d) != 0) return -1;
  ReadPalette(header, pExtra, cbExtra, 4, d);
  return DecodeRows(d, pBits, cbBits, out);
}

int Read(const void* pData, std::size_t cb, KVVips::ImageRef& out) {
  SBmpFile f;
  SDibLayout d;
  if (SplitFile(pData, cb, f) != 0 || DescribeForOwnReader(f.h, d) != 0) return -1;
  if (d.bMasks && ReadFileMasks(f, d) != 0) return -1;
  ReadPalette(f.h, f.pExtra, f.cbExtra, f.cbHeader == kCoreHeaderSize ? 3 : 4, d);
  return DecodeRows(d, f.pBits, f.cbBits, out);
}

int ReadHeader(const void* pData, std::size_t cb, Reader reader, SHeader& out) {
  SBmpFile f;
  SDibLayout d;
  if (SplitFile(pData, cb, f) != 0 || Describe(f.h, d) != 0) return -1;
  out = SHeader{d.width, d.height, false};
  if (IsTooLarge(d)) return 0;
  if (CheckCompression(reader, f.h, d) != 0) return -1;
  const bool bOwn = reader == Reader::Own;
  if (bOwn && d.bMasks && ReadFileMasks(f, d) != 0) return -1;
  // Run-length rows have no length to check before they are decoded.
  const bool bPlainRows = f.h.biCompression == BI_RGB || f.h.biCompression == BI_BITFIELDS;
  if (bPlainRows && CheckRows(d, f.cbBits) != 0) return -1;
  if (bOwn) {
    out.bAlpha = d.masks[3] != 0 && AnyUnderMask(d, f.pBits, d.masks[3]);
  } else {
    out.bAlpha = ImageMagickAlpha(f, d);
  }
  return 0;
}

int Write(VipsImage* in, std::vector<BYTE>& out) {
  KVVips::ImageRef srgb, flat;
  if (KVVips::ToSrgb8(in, srgb) != 0 || KVVips::FlattenOnWhite(srgb.Get(), flat) != 0) return -1;
  const std::uint64_t width = static_cast<std::uint64_t>(vips_image_get_width(flat.Get()));
  const std::uint64_t height = static_cast<std::uint64_t>(vips_image_get_height(flat.Get()));
  const std::uint64_t stride = (width * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t cbFile = kFileHeaderSize + kInfoHeaderSize + stride * height;
  if (cbFile > UINT32_MAX) return Fail("picture is too large for a BMP file");
  std::size_t cbPixels = 0;
  std::unique_ptr<BYTE, decltype(&g_free)> pixels(
      static_cast<BYTE*>(vips_image_write_to_memory(flat.Get(), &cbPixels)), &g_free);
  if (!pixels) return -1;
  out.assign(cbFile, 0);
  BYTE* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  PutLe32(p + 2, static_cast<std::uint32_t>(cbFile));
  PutLe32(p + 10, kFileHeaderSize + kInfoHeaderSize);
  BYTE* info = p + kFileHeaderSize;
  PutLe32(info, kInfoHeaderSize);
  PutLe32(info + 4, static_cast<std::uint32_t>(width));
  PutLe32(info + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
  PutLe16(info + 12, 1);
  PutLe16(info + 14, 24);
  PutLe32(info + 16, BI_RGB);
  PutLe32(info + 20, static_cast<std::uint32_t>(stride * height));
  PutLe32(info + 24, 2835);  // 72 dots per inch
  PutLe32(info + 28, 2835);
  const BYTE* src = pixels.get();
  for (std::uint64_t y = 0; y < height; ++y) {
    BYTE* dst = p + kFileHeaderSize + kInfoHeaderSize + (height - 1 - y) * stride;
    for (std::uint64_t x = 0; x < width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return 0;
}

}  // namespace KVBmp
