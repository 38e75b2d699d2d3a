// UTF-8 <-> UTF-32 by hand: the C library's conversions follow the locale,
// which a host process may have set to anything.
#include "platform/system/TextConversion.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte that is not part of UTF-8 (0x80 to 0xFF) stands for itself as a
// lone low surrogate from U+DC80 to U+DCFF, which no valid text contains, so
// every byte string comes back unchanged.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char32_t cp) { return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF; }

bool IsScalarValue(char32_t cp) { return cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF); }

// The length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one sequence at text[pos]; returns the bytes used (at least 1).
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t* cp) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const int length = SequenceLength(lead);
  *cp = kEscapeBase + lead;
  if (length == 0 || pos + length > text.size()) return 1;
  if (length == 1) {
    *cp = lead;
    return 1;
  }
  char32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return 1;
    value = (value << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are not UTF-8.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || !IsScalarValue(value)) return 1;
  *cp = value;
  return static_cast<std::size_t>(length);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    pos += DecodeOne(text, pos, &cp);
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto cp = static_cast<char32_t>(wc);
    if (IsEscapedByte(cp)) {
      out.push_back(static_cast<char>(cp - kEscapeBase));
      continue;
    }
    AppendUtf8(out, IsScalarValue(cp) ? cp : kReplacement);
  }
  return out;
}
