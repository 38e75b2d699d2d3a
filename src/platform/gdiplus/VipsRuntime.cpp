#include "platform/gdiplus/VipsRuntime.h"

#include <atomic>
#include <mutex>

namespace KVVips {
namespace {

std::once_flag g_startOnce;
std::atomic<bool> g_started{false};

void StartOnce() {
  if (VIPS_INIT("KVThumbnailIconsGen") != 0) {
    vips_error_clear();
    return;
  }
  // Every picture is made once; cached operations would only hold memory
  // (and the source buffers they point into) for no later hit.
  vips_cache_set_max(0);
  g_started = true;
}

}  // namespace

bool Start() {
  std::call_once(g_startOnce, StartOnce);
  return g_started;
}

bool IsStarted() { return g_started; }

}  // namespace KVVips
