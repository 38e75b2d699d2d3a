/*
 * Keeps GDI+ start-up bookkeeping in three process-wide atomics: a count of open start-ups, a flag
 * set by the first successful start-up (which Image checks before decoding), and the next token to
 * hand out. Shutdown only lowers the count and never takes it below zero. Nothing here loads
 * libvips. The encoder queries copy the fixed table from ImageCodecs, and callers size their
 * buffer with GetImageEncodersSize first.
 */
#include "platform/gdiplus/GdiplusStartup.h"

#include <atomic>
#include <cstring>

#include "platform/gdiplus/ImageCodecs.h"

namespace {

std::atomic<LONG> g_startups{0};
std::atomic<bool> g_everStarted{false};
std::atomic<Gdiplus::ULONG_PTR> g_nextToken{1};

}  // namespace

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  *token = 0;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // Without a background thread the caller must take the hooks.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  // The output is reset to null hooks.
  if (output) *output = GdiplusStartupOutput{};
  // libvips starts with the module, at the first picture made or decoded.
  ++g_startups;
  g_everStarted = true;
  *token = g_nextToken++;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  LONG n = g_startups.load();
  // The count drops by one only while it is positive. When the exchange fails, n is reloaded and
  // checked again. A shutdown with no open start-up leaves the count at 0.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
}

LONG GdiplusStartupCount() { return g_startups; }

Status GetImageEncodersSize(UINT* numEncoders, UINT* size) {
  if (!numEncoders || !size) return InvalidParameter;
  std::size_t count = 0;
  KVGdiplus::Encoders(&count);
  *numEncoders = static_cast<UINT>(count);
  *size = static_cast<UINT>(count * sizeof(ImageCodecInfo));
  return Ok;
}

Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
  std::size_t count = 0;
  const ImageCodecInfo* list = KVGdiplus::Encoders(&count);
  // The caller must pass exactly the table's count and at least count × sizeof(ImageCodecInfo)
  // bytes. With the five shown encoders, that is 5 × sizeof(ImageCodecInfo).
  if (!encoders || numEncoders != count || size < count * sizeof(ImageCodecInfo)) return InvalidParameter;
  std::memcpy(encoders, list, count * sizeof(ImageCodecInfo));
  return Ok;
}

}  // namespace Gdiplus

namespace KVGdiplus {

bool WasStarted() { return g_everStarted; }

}  // namespace KVGdiplus
