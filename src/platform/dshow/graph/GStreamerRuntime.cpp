#include "platform/dshow/graph/GStreamerRuntime.h"

#include <gst/gst.h>

#include <mutex>

HRESULT EnsureGStreamer() {
  static std::once_flag once;
  static bool bStarted = false;
  std::call_once(once, [] { bStarted = gst_init_check(nullptr, nullptr, nullptr); });
  return bStarted ? S_OK : E_FAIL;
}
