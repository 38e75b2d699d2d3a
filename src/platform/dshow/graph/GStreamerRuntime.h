// GStreamer is started once per process, on the first use of the graph or of
// an element filter, and never shut down. Its registry lives in the user's
// cache as usual. Its messages go to the runtime log under "GStreamer": the
// debug log's warnings and errors, and those of its libraries' GLib log; they
// reach standard error only where GST_DEBUG or KVTHUMB_DEBUG asks.
#pragma once

#include "platform/com/ComTypes.h"

#define KV_DSHOW_EXPORT __attribute__((visibility("default")))

// S_OK once GStreamer runs; E_FAIL when it cannot start.
KV_DSHOW_EXPORT HRESULT EnsureGStreamer();
