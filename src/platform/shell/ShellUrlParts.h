// The pieces of a URL text the shell's URL functions work on, and the
// escaping rules they share. Only the URL and path functions of this folder
// use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComTypes.h"

namespace ShellUrlParts {

// scheme ":" ["//" authority] path ["?" query] ["#" fragment]; a part that is
// absent is distinguished from one that is present but empty.
struct SUrlParts {
  std::optional<std::wstring> scheme;  // without the ":"
  std::optional<std::wstring> authority;
  std::wstring path;
  std::optional<std::wstring> query;     // without the "?"
  std::optional<std::wstring> fragment;  // without the "#"
};

// The length of the scheme that starts strText (a letter, then letters,
// digits, "+", "-" or "."; at least two characters, so that a drive letter
// is no scheme) when a ":" follows it; 0 otherwise.
std::size_t SchemeLength(std::wstring_view strText);

// Splits a URL or a relative reference.
SUrlParts Split(std::wstring_view strText);
// The text of the parts, the inverse of Split.
std::wstring Compose(const SUrlParts& parts);

// The path with its "." and ".." segments resolved (RFC 3986, 5.2.4).
std::wstring RemoveDotSegments(std::wstring_view strPath);

// Appends c percent-escaped: a character up to U+00FF stands for one byte
// ("%" and two upper-case hexadecimal digits); a larger one is written as the
// escapes of its UTF-8 bytes.
void AppendEscaped(std::wstring& strOut, wchar_t c);
// "%XX" sequences become the character U+00XX; a "%" without two hexadecimal
// digits stays as it is.
std::wstring Unescape(std::wstring_view strText);

// The text with "A" to "Z" in lower case; other characters stay.
std::wstring LowerAscii(std::wstring_view strText);
// Equal when compared with "A" to "Z" in lower case.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// Copies strText into the caller's buffer of *pcch characters as the URL
// functions do: on success *pcch is the length without the terminator; when
// the buffer is too small E_POINTER and *pcch is the size needed, terminator
// included.
HRESULT CopyOut(std::wstring_view strText, LPWSTR pszOut, DWORD* pcch);

}  // namespace ShellUrlParts
