/*
 * Helpers that split URL text into optional scheme, authority, query and fragment plus a path, and
 * compose the parts back into text. Split and Compose are inverses, so an unchanged SUrlParts
 * recomposes to the same text. The rest remove dot segments from a path, percent-escape and
 * unescape characters, compare and lower ASCII case, and copy results into caller buffers with the
 * size-in, length-out convention.
 */
#include "platform/shell/ShellUrlParts.h"

#include <algorithm>

#include "platform/system/TextConversion.h"

namespace ShellUrlParts {
namespace {

constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Only A to Z change; every other character, non-ASCII included, stays as it is.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool IsSchemeChar(wchar_t c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == L'+' || c == L'-' || c == L'.';
}

int HexValue(wchar_t c) {
  if (IsAsciiDigit(c)) return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Always two upper-case hex digits: byte 0xE9 becomes "%E9".
void AppendByteEscape(std::wstring& strOut, unsigned char byte) {
  strOut += L'%';
  strOut += kHexDigits[byte >> 4];
  strOut += kHexDigits[byte & 0x0F];
}

// The end of the piece that starts at pos and ends before one of pszStops.
std::size_t PieceEnd(std::wstring_view strText, std::size_t pos, const wchar_t* pszStops) {
  // find_first_of gives npos when no stop follows, which the min turns into the text's end.
  return std::min(strText.find_first_of(pszStops, pos), strText.size());
}

// Drops the last segment of the output with the "/" before it.
void RemoveLastSegment(std::wstring& strOut) {
  const std::size_t slash = strOut.rfind(L'/');
  // Without a "/" the whole output is dropped.
  strOut.erase(slash == std::wstring::npos ? 0 : slash);
}

}  // namespace

std::size_t SchemeLength(std::wstring_view strText) {
  if (strText.empty() || !IsAsciiAlpha(strText[0])) return 0;
  std::size_t n = 1;
  while (n < strText.size() && IsSchemeChar(strText[n])) ++n;
  // "http:" gives 4, while "C:" gives 0 because one letter is too short, and a run of scheme
  // characters with no ":" also gives 0.
  return (n >= 2 && n < strText.size() && strText[n] == L':') ? n : 0;
}

SUrlParts Split(std::wstring_view strText) {
  SUrlParts parts;
  std::size_t pos = 0;
  if (const std::size_t n = SchemeLength(strText)) {
    parts.scheme = std::wstring(strText.substr(0, n));
    pos = n + 1;
  }
  if (strText.substr(pos, 2) == L"//") {
    const std::size_t end = PieceEnd(strText, pos + 2, L"/?#");
    parts.authority = std::wstring(strText.substr(pos + 2, end - pos - 2));
    pos = end;
  }
  std::size_t end = PieceEnd(strText, pos, L"?#");
  // The path is a plain string, so an absent path and an empty one are the same.
  parts.path = strText.substr(pos, end - pos);
  pos = end;
  if (pos < strText.size() && strText[pos] == L'?') {
    end = PieceEnd(strText, pos, L"#");
    // A bare "?" gives a present but empty query, which Compose writes back as "?".
    parts.query = std::wstring(strText.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  // Reaching here with text left means pos is at "#", skipped by the +1.
  if (pos < strText.size()) parts.fragment = std::wstring(strText.substr(pos + 1));
  return parts;
}

std::wstring Compose(const SUrlParts& parts) {
  std::wstring strText;
  if (parts.scheme) strText += *parts.scheme + L':';
  if (parts.authority) strText += L"//" + *parts.authority;
  strText += parts.path;
  if (parts.query) strText += L'?' + *parts.query;
  if (parts.fragment) strText += L'#' + *parts.fragment;
  return strText;
}

// Consumes the input one step at a time: dot prefixes are dropped, ".." also removes the last
// output segment, and any other segment moves to the output with its leading "/". For example,
// "/a/b/../c/./d" gives "/a/c/d".
std::wstring RemoveDotSegments(std::wstring_view strPath) {
  std::wstring strOut;
  std::wstring_view in = strPath;
  while (!in.empty()) {
    // A leading "../" has nothing to climb above and is just dropped.
    if (in.starts_with(L"../")) {
      in.remove_prefix(3);
    } else if (in.starts_with(L"./") || in.starts_with(L"/./")) {
      in.remove_prefix(2);
    } else if (in == L"/.") {
      in = L"/";
    } else if (in.starts_with(L"/../") || in == L"/..") {
      in = in.size() == 3 ? std::wstring_view(L"/") : in.substr(3);
      RemoveLastSegment(strOut);
    } else if (in == L"." || in == L"..") {
      in = {};
    } else {
      // The search starts at 1 so a segment's own leading "/" is copied with it.
      const std::size_t end = std::min(in.find(L'/', 1), in.size());
      strOut += in.substr(0, end);
      in.remove_prefix(end);
    }
  }
  return strOut;
}

void AppendEscaped(std::wstring& strOut, wchar_t c) {
  // A character up to 0xFF is escaped as one byte; a wider one as its UTF-8 bytes, so U+20AC gives
  // "%E2%82%AC".
  if (static_cast<std::uint32_t>(c) <= 0xFF) {
    AppendByteEscape(strOut, static_cast<unsigned char>(c));
    return;
  }
  for (const char byte : Utf8FromWide(std::wstring_view(&c, 1))) {
    AppendByteEscape(strOut, static_cast<unsigned char>(byte));
  }
}

std::wstring Unescape(std::wstring_view strText) {
  std::wstring strOut;
  strOut.reserve(strText.size());
  for (std::size_t i = 0; i < strText.size(); ++i) {
    // A "%" needs two more characters; a short or invalid escape such as "%4" or "%zz" stays as
    // text.
    if (strText[i] == L'%' && i + 2 < strText.size()) {
      const int high = HexValue(strText[i + 1]);
      const int low = HexValue(strText[i + 2]);
      if (high >= 0 && low >= 0) {
        // The byte becomes one wide character without UTF-8 decoding: "%41" gives "A".
        strOut += static_cast<wchar_t>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    strOut += strText[i];
  }
  return strOut;
}

std::wstring LowerAscii(std::wstring_view strText) {
  std::wstring strOut(strText);
  std::transform(strOut.begin(), strOut.end(), strOut.begin(), AsciiLower);
  return strOut;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // The four-iterator form makes strings of different lengths unequal instead of reading past the
  // shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

HRESULT CopyOut(std::wstring_view strText, LPWSTR pszOut, DWORD* pcch) {
  if (!pszOut || !pcch) return E_INVALIDARG;
  // "abc" with *pcch 3 gives E_POINTER and sets *pcch to 4; with 4 it succeeds and sets *pcch to
  // 3.
  if (strText.size() + 1 > *pcch) {
    *pcch = static_cast<DWORD>(strText.size() + 1);
    return E_POINTER;
  }
  std::copy(strText.begin(), strText.end(), pszOut);
  pszOut[strText.size()] = L'\0';
  *pcch = static_cast<DWORD>(strText.size());
  return S_OK;
}

}  // namespace ShellUrlParts
