// The shell's conversions between local paths and file URLs.
//
// Paths are taken and given as bytes, one character each (U+0000 to U+00FF):
// callers pass a path's UTF-8 bytes widened and decode the result the same
// way, so that a URL carries the percent-escaped UTF-8 of the name.
#pragma once

#include "platform/com/ComTypes.h"

// TRUE when the URL's scheme is "file" (any case).
BOOL UrlIsFileUrlW(LPCWSTR pszUrl);

// The file URL of a path: "file://" followed by the absolute path, every
// character outside the URL's unreserved and sub-delimiter characters, ":",
// "@" and "/" percent-escaped. A relative path is taken against the current
// directory; a network path "//server/share/..." becomes
// "file://server/share/...". A text that already is a URL is copied and
// gives S_FALSE. Buffers as in ShellUrl.h.
HRESULT UrlCreateFromPathW(LPCWSTR pszPath, LPWSTR pszUrl, DWORD* pcchUrl, DWORD dwFlags);

// The path of a file URL, its escapes undone; query and fragment are not
// part of it. Hosts that name this machine (none, "localhost" in any case,
// "127.0.0.1") give the absolute path itself; any other host gives the
// network path "//host/path". E_INVALIDARG for a URL of another scheme, a
// local URL without a path ("file://"), a relative path, or an escaped NUL
// character. Buffers as in ShellUrl.h.
HRESULT PathCreateFromUrlW(LPCWSTR pszUrl, LPWSTR pszPath, DWORD* pcchPath, DWORD dwFlags);
