// The shell's light-weight URL functions: the is-URL test, canonicalisation
// and combination of URL texts.
#pragma once

#include "platform/com/ComTypes.h"

// The longest URL the shell's URL buffers hold, terminator included.
inline constexpr DWORD INTERNET_MAX_URL_LENGTH = 2084;

// UrlCanonicalizeW and UrlCombineW flag: leave "." and ".." segments alone.
inline constexpr DWORD URL_DONT_SIMPLIFY = 0x08000000;

// TRUE when pszPath starts with a scheme followed by ":" (a letter, then
// letters, digits, "+", "-" or "."; two characters at least, so that a drive
// letter is no scheme).
BOOL PathIsURLW(LPCWSTR pszPath);

// The canonical form of a URL: the scheme in lower case and, unless
// URL_DONT_SIMPLIFY is given, the "." and ".." segments of an absolute path
// resolved. Everything else, escapes included, stays as it is; a text
// without a scheme comes back unchanged.
//
// Buffers, as for every URL function here: *pcch is the size of the buffer
// in characters; on success it becomes the length written (terminator not
// counted). A buffer that is too small gives E_POINTER with *pcch set to the
// size needed; a null argument gives E_INVALIDARG.
HRESULT UrlCanonicalizeW(LPCWSTR pszUrl, LPWSTR pszCanonicalized, DWORD* pcchCanonicalized, DWORD dwFlags);

// Resolves the reference pszRelative against the URL pszBase (RFC 3986,
// 5.2.2); with URL_DONT_SIMPLIFY the "." and ".." segments are kept. The
// characters from U+0080 on in pszRelative are percent-escaped: callers pass
// the reference's UTF-8 bytes, one character each. A base without a scheme
// gives E_INVALIDARG unless the reference has one.
HRESULT UrlCombineW(LPCWSTR pszBase, LPCWSTR pszRelative, LPWSTR pszCombined, DWORD* pcchCombined, DWORD dwFlags);
