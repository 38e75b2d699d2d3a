/*
 * Checks the leading bytes of a still image against its named format and takes the pixel size from
 * fixed header offsets. ReadHeader picks one reader by the format name, and each reader returns an
 * SHeader. The SHeader is invalid when the signature does not match, valid without a size when the
 * signature matches but the size cannot be reached, and valid with a size otherwise. TIFF, HEIF
 * and AVIF only get their signature checked, and any other format passes when the head is not
 * empty. Read copies the result out and maps invalid to RRV_E_CORRUPT_DATA.
 */
#include "family/RoRezuVezo/ImageHeaderReader.h"

#include <cstring>

namespace RoRezuVezo {
namespace {

// None of these checks bounds, so every reader below tests vecHead's size before it calls them.
ULONG BigEndian16(const BYTE* p) { return (ULONG{p[0]} << 8) | p[1]; }
ULONG BigEndian32(const BYTE* p) { return (BigEndian16(p) << 16) | BigEndian16(p + 2); }
ULONG LittleEndian16(const BYTE* p) { return (ULONG{p[1]} << 8) | p[0]; }
ULONG LittleEndian24(const BYTE* p) { return (ULONG{p[2]} << 16) | LittleEndian16(p); }
ULONG LittleEndian32(const BYTE* p) { return (ULONG{p[3]} << 24) | LittleEndian24(p); }

bool StartsWith(const std::vector<BYTE>& vecHead, size_t offset, const char* pszMagic) {
  const size_t cb = std::strlen(pszMagic);
  return vecHead.size() >= offset + cb && std::memcmp(vecHead.data() + offset, pszMagic, cb) == 0;
}

// bValid means the signature matched and bHasSize means dimSize was read; {true} is a valid header
// without a size.
struct SHeader {
  bool bValid = false;
  bool bHasSize = false;
  SDimension dimSize{0, 0};
};

SHeader Sized(ULONG cx, ULONG cy) { return {true, true, {static_cast<LONG>(cx), static_cast<LONG>(cy)}}; }

SHeader ReadPng(const std::vector<BYTE>& h) {
  if (!StartsWith(h, 0, "\x89PNG\r\n\x1a\n")) return {};
  if (h.size() < 24 || !StartsWith(h, 12, "IHDR")) return {true};
  return Sized(BigEndian32(&h[16]), BigEndian32(&h[20]));
}

SHeader ReadGif(const std::vector<BYTE>& h) {
  if (!StartsWith(h, 0, "GIF87a") && !StartsWith(h, 0, "GIF89a")) return {};
  if (h.size() < 10) return {true};
  return Sized(LittleEndian16(&h[6]), LittleEndian16(&h[8]));
}

SHeader ReadBmp(const std::vector<BYTE>& h) {
  if (!StartsWith(h, 0, "BM")) return {};
  if (h.size() < 26) return {true};
  // An info header of 12 bytes is the OS/2 core header, with 16-bit width and height at 18 and 20;
  // every other header has 32-bit values at 18 and 22.
  if (LittleEndian32(&h[14]) == 12) return Sized(LittleEndian16(&h[18]), LittleEndian16(&h[20]));
  // A negative height marks a top-down bitmap; its magnitude is taken through LONGLONG so that
  // even the most negative LONG negates.
  const auto lHeight = static_cast<LONG>(LittleEndian32(&h[22]));
  return Sized(LittleEndian32(&h[18]), static_cast<ULONG>(lHeight < 0 ? -static_cast<LONGLONG>(lHeight) : lHeight));
}

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(BYTE marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

SHeader ReadJpeg(const std::vector<BYTE>& h) {
  // A JPEG must open with the start-of-image marker FF D8 followed by another marker's FF.
  if (h.size() < 3 || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF) return {};
  size_t pos = 2;
  // Walks the segments from offset 2: each is FF, a marker byte, then a 16-bit big-endian length
  // that counts itself. For example, an APP0 at 2 with length 16 moves pos to 20.
  while (pos + 4 <= h.size()) {
    if (h[pos] != 0xFF) return {true};
    const BYTE marker = h[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    const ULONG cbSegment = BigEndian16(&h[pos + 2]);
    if (IsStartOfFrame(marker)) {
      if (pos + 9 > h.size()) return {true};
      // The frame header holds its length at +2, precision at +4, height at +5 and width at +7, so
      // the width is read from the later offset.
      return Sized(BigEndian16(&h[pos + 7]), BigEndian16(&h[pos + 5]));
    }
    // Start of scan ends the headers, and a length below 2 would not move pos forward; either one
    // ends the walk without a size.
    if (marker == 0xDA || cbSegment < 2) return {true};
    pos += 2 + cbSegment;
  }
  return {true};
}

SHeader ReadWebp(const std::vector<BYTE>& h) {
  if (!StartsWith(h, 0, "RIFF") || !StartsWith(h, 8, "WEBP")) return {};
  // Lossy VP8 holds 14-bit width and height at 26 and 28, after the frame tag and start code; the
  // masks drop the two scale bits above them.
  if (StartsWith(h, 12, "VP8 ") && h.size() >= 30)
    return Sized(LittleEndian16(&h[26]) & 0x3FFF, LittleEndian16(&h[28]) & 0x3FFF);
  if (StartsWith(h, 12, "VP8L") && h.size() >= 25) {
    // Lossless VP8L packs width minus 1 into the low 14 bits and height minus 1 into the next 14.
    // For example, a low field of 1023 gives a width of 1024.
    const ULONG bits = LittleEndian32(&h[21]);
    return Sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  // Extended VP8X stores the canvas width minus 1 and height minus 1 as 24-bit values at 24 and
  // 27.
  if (StartsWith(h, 12, "VP8X") && h.size() >= 30)
    return Sized(LittleEndian24(&h[24]) + 1, LittleEndian24(&h[27]) + 1);
  return {true};
}

SHeader ReadTiff(const std::vector<BYTE>& h) {
  // Classic TIFF ('*') and BigTIFF ('+'), in either byte order; no size is read.
  return {StartsWith(h, 0, "II*\0") || StartsWith(h, 0, "MM\0*") || StartsWith(h, 0, "II+\0") ||
          StartsWith(h, 0, "MM\0+")};
}

// The ftyp box type follows the box's 32-bit size, so it sits at offset 4.
SHeader ReadIsoMedia(const std::vector<BYTE>& h) { return {StartsWith(h, 4, "ftyp")}; }

SHeader ReadHeader(const std::wstring& strFormat, const std::vector<BYTE>& h) {
  if (strFormat == L"JPEG") return ReadJpeg(h);
  if (strFormat == L"PNG") return ReadPng(h);
  if (strFormat == L"GIF") return ReadGif(h);
  if (strFormat == L"BMP") return ReadBmp(h);
  if (strFormat == L"WEBP") return ReadWebp(h);
  if (strFormat == L"TIFF") return ReadTiff(h);
  if (strFormat == L"HEIF" || strFormat == L"AVIF") return ReadIsoMedia(h);
  return {!h.empty()};
}

}  // namespace

HRESULT CImageHeaderReader::Read(const std::wstring& strFormat, const std::vector<BYTE>& vecHead,
                                 SDimension& dimSize, bool& bHasSize) {
  const SHeader header = ReadHeader(strFormat, vecHead);
  bHasSize = header.bHasSize;
  dimSize = header.dimSize;
  return header.bValid ? S_OK : RRV_E_CORRUPT_DATA;
}

}  // namespace RoRezuVezo
