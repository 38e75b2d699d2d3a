/*
 * Finds a picture's orientation (1 to 8) where ordinary EXIF reading does not look, returning 0
 * when none is found. Find first scans the XMP blob libvips attached to the header for
 * tiff:Orientation. Failing that, it walks the PNG chunks. An eXIf chunk goes to libexif directly.
 * A tEXt or zTXt raw profile is first inflated if needed, then turned from hexadecimal text into
 * an EXIF block for libexif. Out-of-range values count as not found.
 */
#include "family/ImageProcessing/OrientationOutsideExif.h"

#include <libexif/exif-data.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace ImageProcess {
namespace {

// A compressed text chunk inflates to at most this much: raw profiles are
// EXIF blocks, which fit in 64 KiB.
constexpr size_t kMaxInflated = 1 << 20;

// Anything outside 1 to 8 becomes 0, the same as nothing found, so callers can test the result for
// truth.
int Valid(long orientation) { return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 0; }

// A view over the same bytes, not a copy; it must not outlive the span.
std::string_view Text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// PNG lengths are big-endian: bytes 00 00 00 0D give 13. The caller must ensure four bytes are
// there.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The digit that follows tiff:Orientation as an attribute (="6") or an
// element (>6<), with space allowed around it.
int OrientationAfterName(std::string_view rest) {
  // Example: rest `="6"` passes the '=' and the quote, lands on '6' and sees '"' next, giving 6.
  // An element `>6<` gives 6 the same way.
  size_t pos = rest.find_first_not_of(" \t\r\n");
  if (pos == std::string_view::npos) return 0;
  if (rest[pos] == '=') {
    pos = rest.find_first_not_of(" \t\r\n", pos + 1);
    if (pos == std::string_view::npos || (rest[pos] != '"' && rest[pos] != '\'')) return 0;
    ++pos;
  } else if (rest[pos] == '>') {
    ++pos;
  } else {
    return 0;
  }
  pos = rest.find_first_not_of(" \t\r\n", pos);
  // A digit must be followed by some other character, so a digit at the very end gives 0.
  if (pos == std::string_view::npos || pos + 1 >= rest.size() || !std::isdigit(static_cast<unsigned char>(rest[pos])))
    return 0;
  // A second digit, as in "12", means a multi-digit value, which is never a valid orientation.
  return std::isdigit(static_cast<unsigned char>(rest[pos + 1])) ? 0 : Valid(rest[pos] - '0');
}

std::vector<unsigned char> Inflate(std::span<const unsigned char> in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&z, &inflateEnd);
  // Starts at four times the input plus 64 bytes, capped at 1 MiB: 100 compressed bytes get 464
  // bytes of room.
  std::vector<unsigned char> out(std::min(kMaxInflated, in.size() * 4 + 64));
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
  for (;;) {
    // Recomputed on every pass because resize may move the buffer; total_out counts what is
    // already written.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    // Any zlib error, or output still unfinished at the 1 MiB cap, gives an empty result.
    // FromRawProfileText reads an empty result as no orientation.
    if (result != Z_OK || out.size() >= kMaxInflated) return {};
    out.resize(std::min(kMaxInflated, out.size() * 2));
  }
  // Trims the buffer to the bytes actually produced.
  out.resize(z.total_out);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex character, which FromRawProfileText skips.
  return -1;
}

// A text chunk's keyword and, for a "Raw profile type exif" or "... APP1"
// one, its orientation.
int FromTextChunk(std::string_view type, std::span<const unsigned char> data) {
  const std::string_view text = Text(data);
  const size_t nul = text.find('\0');
  // A chunk without the NUL that ends its keyword is malformed and is ignored.
  if (nul == std::string_view::npos) return 0;
  const std::string_view keyword = text.substr(0, nul);
  if (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1") return 0;
  if (type == "tEXt") return COrientationOutsideExif::FromRawProfileText(data.subspan(nul + 1));
  // zTXt: the compression method (0, zlib), then the compressed text.
  if (data.size() < nul + 2 || data[nul + 1] != 0) return 0;
  const std::vector<unsigned char> inflated = Inflate(data.subspan(nul + 2));
  return COrientationOutsideExif::FromRawProfileText(inflated);
}

}  // namespace

int COrientationOutsideExif::Find(VipsImage* header, std::span<const unsigned char> png) {
  // A type of 0 means the header carries no XMP. A null header skips XMP and goes straight to the
  // PNG bytes.
  if (header && vips_image_get_typeof(header, VIPS_META_XMP_NAME) != 0) {
    const void* pBlob = nullptr;
    size_t cbBlob = 0;
    if (vips_image_get_blob(header, VIPS_META_XMP_NAME, &pBlob, &cbBlob) == 0) {
      if (const int orientation = FromXmp({static_cast<const unsigned char*>(pBlob), cbBlob})) return orientation;
    } else {
      // A failed read leaves a message in libvips' error buffer; it is cleared, and the PNG chunks
      // are still tried.
      vips_error_clear();
    }
  }
  // XMP is preferred; the PNG bytes are scanned only when XMP yields nothing, and not at all when
  // none are given.
  return png.empty() ? 0 : FromPngChunks(png);
}

int COrientationOutsideExif::FromXmp(std::span<const unsigned char> xmp) {
  constexpr std::string_view kName = "tiff:Orientation";
  const std::string_view text = Text(xmp);
  // Every occurrence is tried from just past the previous one. A closing tag or an unusable form
  // does not end the search; the first valid value wins.
  for (size_t pos = text.find(kName); pos != std::string_view::npos; pos = text.find(kName, pos + 1)) {
    if (const int orientation = OrientationAfterName(text.substr(pos + kName.size()))) return orientation;
  }
  return 0;
}

// Every chunk up to IEND, so that an eXIf chunk written after the image
// data counts as well.
int COrientationOutsideExif::FromPngChunks(std::span<const unsigned char> png) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Data without the PNG signature is not walked at all.
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return 0;
  size_t pos = 8;
  // Each chunk is length(4), type(4), data and CRC(4). The loop runs while at least those 12 fixed
  // bytes remain.
  while (png.size() - pos >= 12) {
    const uint32_t cbData = BigEndian32(&png[pos]);
    // The length is compared with what remains, rather than by adding to pos, so a huge declared
    // length cannot overflow; a chunk that runs past the end stops the walk.
    if (cbData > png.size() - pos - 12) return 0;
    const std::string_view type = Text(png.subspan(pos + 4, 4));
    const std::span<const unsigned char> data = png.subspan(pos + 8, cbData);
    int orientation = 0;
    if (type == "eXIf") orientation = FromExif(data);
    if (type == "tEXt" || type == "zTXt") orientation = FromTextChunk(type, data);
    // The first chunk that yields an orientation wins. A text chunk with another keyword gives 0
    // and the walk goes on until IEND.
    if (orientation || type == "IEND") return orientation;
    // Example: after the 8-byte signature, an IHDR chunk of length 13 moves pos from 8 to 33.
    pos += 12 + size_t{cbData};
  }
  return 0;
}

int COrientationOutsideExif::FromExif(std::span<const unsigned char> exif) {
  static const unsigned char kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<unsigned char> block;
  // The "Exif\0\0" header is prepended only when missing, so both forms of block end up starting
  // with it.
  if (exif.size() < 6 || std::memcmp(exif.data(), kHeader, 6) != 0) block.assign(kHeader, kHeader + 6);
  block.insert(block.end(), exif.begin(), exif.end());
  // libexif takes an unsigned int size, so a larger block counts as not found.
  if (block.size() > UINT_MAX) return 0;
  std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
      exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size())), &exif_data_unref);
  if (!data) return 0;
  // Only IFD 0 is consulted, which is where the Orientation tag lives.
  ExifEntry* pEntry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // The entry must be a SHORT with at least one component and two bytes, or it is not read.
  if (!pEntry || pEntry->format != EXIF_FORMAT_SHORT || pEntry->components < 1 || pEntry->size < 2) return 0;
  // Read in the block's own byte order, whichever the block declares.
  return Valid(exif_get_short(pEntry->data, exif_data_get_byte_order(data.get())));
}

int COrientationOutsideExif::FromRawProfileText(std::span<const unsigned char> text) {
  // "\nexif\n     NNN\n" then the hexadecimal digits, in lines.
  const std::string_view all = Text(text);
  // Leading newlines are skipped. The first line after them, the profile name, ends at the next
  // newline.
  const size_t nameEnd = all.find('\n', all.find_first_not_of('\n'));
  if (nameEnd == std::string_view::npos) return 0;
  size_t pos = all.find_first_not_of(" \t\r\n", nameEnd);
  size_t cbDeclared = 0;
  for (; pos < all.size() && std::isdigit(static_cast<unsigned char>(all[pos])); ++pos) {
    cbDeclared = cbDeclared * 10 + static_cast<size_t>(all[pos] - '0');
    // Checked on each digit, so the running count stays below 1 MiB and cannot overflow.
    if (cbDeclared > kMaxInflated) return 0;
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(cbDeclared);
  int high = -1;
  // Digits are taken in pairs until the declared count is reached: a count of 2 with "0A\n1B"
  // gives 0x0A and 0x1B. An odd trailing digit is dropped, and fewer digits than declared keep
  // only what was read.
  for (; pos < all.size() && bytes.size() < cbDeclared; ++pos) {
    const int value = HexValue(all[pos]);
    if (value < 0) continue;  // line breaks between the digits
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<unsigned char>(high << 4 | value));
      high = -1;
    }
  }
  // A missing count of 0 or no hex digits leaves the bytes empty, which means no orientation.
  return bytes.empty() ? 0 : FromExif(bytes);
}

}  // namespace ImageProcess
