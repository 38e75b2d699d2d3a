// Reading a picture named by a URI: a file URI ("file:///...", also with the
// host "localhost") or a local path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

namespace ImageProcess {

// Most bytes read for one picture; a longer file is refused.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 30;

// The local path a URI names (UTF-8, percent-escapes decoded); E_INVALIDARG
// for another scheme, another host or an empty text.
HRESULT LocalPathFromUri(const wchar_t* pszUri, std::string& path);

// Opens the file a URI names for reading: without blocking, and refused
// (E_INVALIDARG) unless it is a regular file, so that a FIFO never hangs a
// request. A missing or unreadable file gives the system's code, a file over
// kMaxImageFileBytes E_OUTOFMEMORY. On success *pfd is the caller's
// descriptor and *pcbSize the file's size.
HRESULT OpenImageFile(const wchar_t* pszUri, int* pfd, std::size_t* pcbSize);

// The whole file, opened as OpenImageFile does. A missing or unreadable file gives the system's code
// (HRESULT_FROM_WIN32), a file over kMaxImageFileBytes E_OUTOFMEMORY.
HRESULT ReadImageFile(const wchar_t* pszUri, std::vector<BYTE>& out);

}  // namespace ImageProcess
