// A picture file named by a URI, opened for libvips to read as it decodes:
// the file is never held whole in memory.
#pragma once

#include "platform/gdiplus/VipsRuntime.h"

namespace ImageProcess {

// The file that the URI names (as LocalPathFromUri reads it), opened without
// blocking and refused unless it is a regular file, so that a FIFO never
// hangs a request. The codes are those of ReadImageFile: the system's code
// for a missing or unreadable file, E_INVALIDARG for what is not a regular
// file, E_OUTOFMEMORY for a file over kMaxImageFileBytes.
HRESULT OpenImageSource(const wchar_t* pszUri, KVVips::SourceRef& out);

}  // namespace ImageProcess
