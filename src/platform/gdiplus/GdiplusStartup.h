// Starting and stopping GDI+, and its encoder list. Start-ups and shut-downs
// only count: libvips starts with the GDI+ module, which opens at the first
// picture made or decoded after a start-up, and stays up for the life of the
// process.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

namespace Gdiplus {

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// Ok with a non-zero token; UnsupportedGdiplusVersion for a version other
// than 1.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// How many start-ups are not shut down yet.
LONG GdiplusStartupCount();

// The number of encoders and the bytes GetImageEncoders needs for them.
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Copies the encoder list into a buffer of size bytes (from GetImageEncodersSize).
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

}  // namespace Gdiplus

namespace KVGdiplus {

// Whether any GdiplusStartup succeeded in this process: before that, no
// picture is made or decoded.
bool WasStarted();

}  // namespace KVGdiplus
