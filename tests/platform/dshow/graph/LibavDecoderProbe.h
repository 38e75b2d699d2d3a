// Test support: what the libav video decoder that decodebin plugged into a
// graph was configured with.
#pragma once

#include "platform/dshow/DShow.h"

// The "max-threads" of the first libav decoder (an avdec_* element) inside
// the graph's element filters; -1 when the graph has none.
int LibavDecoderMaxThreads(IFilterGraph* pGraph);
