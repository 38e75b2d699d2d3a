// The one place where libvips' error convention (0, or -1 with a message in
// its error buffer) becomes a GDI+ status.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

namespace KVGdiplus {

// Ok for 0; otherwise the status that the failed step stands for (what the
// caller names, GenericError by default). The error buffer is emptied so
// that a later failure does not report an old message.
Gdiplus::Status StatusFromVips(int iVipsResult, Gdiplus::Status failure = Gdiplus::GenericError);

}  // namespace KVGdiplus
