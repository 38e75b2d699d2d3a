/*
 * Turns fuzz bytes into wide text by a lenient UTF-8 decoding and splits byte input at a
 * separator. ContinuationCount classifies each byte, LenientWide builds code points from that, and
 * StorableWide then replaces each unit IsStorable rejects with U+FFFD.
 */
#include "FuzzText.h"

namespace KVFuzz {

namespace {

// Continuation bytes a lead byte announces, -1 for a byte that leads nothing.
int ContinuationCount(unsigned char lead) {
  if (lead < 0x80) return 0;
  if (lead < 0xC0) return -1;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  return -1;
}

bool IsStorable(wchar_t c) {
  const auto v = static_cast<uint32_t>(c);
  if (v == 0 || v == '\r' || v == '\n') return false;
  if (v >= 0xD800 && v <= 0xDFFF) return false;
  return v <= 0x10FFFF;
}

}  // namespace

std::wstring LenientWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    const int more = ContinuationCount(lead);
    if (more <= 0) {
      out += static_cast<wchar_t>(lead);
      continue;
    }
    // The mask keeps only the lead's payload bits: for 0xE2, more is 2, the mask is 0x0F and value
    // starts at 0x2.
    uint32_t value = lead & (0x3F >> more);
    // The following bytes are not checked to be continuation bytes; when the input ends early,
    // value keeps only the bits read so far.
    for (int k = 0; k < more && i < bytes.size(); ++k) value = (value << 6) | (bytes[i++] & 0x3F);
    out += static_cast<wchar_t>(value);
  }
  return out;
}

std::wstring StorableWide(std::string_view bytes) {
  std::wstring out = LenientWide(bytes);
  for (wchar_t& c : out) {
    if (!IsStorable(c)) c = 0xFFFD;
  }
  return out;
}

std::pair<std::string_view, std::string_view> SplitAt(std::string_view bytes, char separator) {
  const size_t at = bytes.find(separator);
  if (at == std::string_view::npos) return {bytes, {}};
  return {bytes.substr(0, at), bytes.substr(at + 1)};
}

}  // namespace KVFuzz
