// GUID text forms: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "platform/com/Guid.h"

#include <cwchar>
#include <cwctype>

namespace {

// 32 hex digits plus 4 hyphens; the braced form adds 2 braces.
constexpr std::size_t kBareLength = 36;
constexpr std::size_t kBracedLength = 38;

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on anything else.
bool ReadHex(const wchar_t* text, std::size_t pos, int digits, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int h = HexValue(text[pos + i]);
    if (h < 0) return false;
    // Each digit shifts in 4 bits: "1A" gives 1, then 0x1A (26).
    v = (v << 4) | static_cast<std::uint32_t>(h);
  }
  *value = v;
  return true;
}

// Parses the 36-character bare form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
bool ParseBare(const wchar_t* text, GUID* out) {
  // The hyphens come first: 8 digits, a hyphen at 8, 4 digits at 9 to 12, a hyphen at 13, and so
  // on.
  if (text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
  std::uint32_t d1, d2, d3, b;
  if (!ReadHex(text, 0, 8, &d1) || !ReadHex(text, 9, 4, &d2) || !ReadHex(text, 14, 4, &d3)) return false;
  GUID g{d1, static_cast<std::uint16_t>(d2), static_cast<std::uint16_t>(d3), {}};
  // The fourth group's two bytes start at 19 and 21; after the hyphen at 23, six bytes start at 24
  // through 34, each two digits.
  static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, &b)) return false;
    g.Data4[i] = static_cast<std::uint8_t>(b);
  }
  *out = g;
  return true;
}

bool ParseBraced(const wchar_t* text, GUID* out) {
  // The length check keeps every index up to 37 inside the string before any character is read.
  if (!text || std::wcslen(text) != kBracedLength) return false;
  if (text[0] != L'{' || text[kBracedLength - 1] != L'}') return false;
  return ParseBare(text + 1, out);
}

}  // namespace

std::wstring GuidToString(REFGUID g) {
  wchar_t buf[kBracedLength + 1];
  // The size leaves room for the NUL; %X gives upper case, and each Data4 byte is promoted to int
  // for its %02X.
  std::swprintf(buf, kBracedLength + 1, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return std::wstring(buf, kBracedLength);
}

bool GuidFromString(const wchar_t* text, GUID* pGuid) {
  if (!text || !pGuid) return false;
  std::size_t n = std::wcslen(text);
  // Exactly 36 characters is tried as the bare form; any other length goes to ParseBraced, which
  // accepts only 38 with braces.
  if (n == kBareLength) return ParseBare(text, pGuid);
  return ParseBraced(text, pGuid);
}

int StringFromGUID2(REFGUID guid, LPOLESTR psz, int cchMax) {
  // Needs 39 characters: the 38 of the text plus the NUL, which wmemcpy copies from c_str.
  if (!psz || cchMax < static_cast<int>(kBracedLength + 1)) return 0;
  std::wstring text = GuidToString(guid);
  std::wmemcpy(psz, text.c_str(), kBracedLength + 1);
  return static_cast<int>(kBracedLength + 1);
}

HRESULT CLSIDFromString(LPCOLESTR psz, CLSID* pclsid) {
  if (!pclsid) return E_POINTER;
  // A null psz fails in ParseBraced and so gives E_INVALIDARG; a bare GUID is rejected too.
  return ParseBraced(psz, pclsid) ? S_OK : E_INVALIDARG;
}

HRESULT IIDFromString(LPCOLESTR psz, IID* piid) { return CLSIDFromString(psz, piid); }
