// The one place where libvips' error convention (0, or -1 with a message in
// its error buffer) becomes an HRESULT of the image-processing library.
#pragma once

#include "platform/com/ComTypes.h"

namespace ImageProcess {

// S_OK for 0; otherwise hrFailure, the library's code for the step that
// failed. The error buffer is emptied so that a later failure does not
// report an old message.
HRESULT HResultFromVips(int iVipsResult, HRESULT hrFailure);

}  // namespace ImageProcess
