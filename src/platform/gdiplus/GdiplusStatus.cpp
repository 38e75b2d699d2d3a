/*
 * Turns a libvips result into a GDI+ status and empties libvips' error buffer on failure.
 */
#include "platform/gdiplus/GdiplusStatus.h"

#include <vips/vips.h>

namespace KVGdiplus {

Gdiplus::Status StatusFromVips(int iVipsResult, Gdiplus::Status failure) {
  if (iVipsResult == 0) return Gdiplus::Ok;
  vips_error_clear();
  // A caller passing Ok as the failure still gets GenericError, so a failed step never reads as
  // success.
  return failure == Gdiplus::Ok ? Gdiplus::GenericError : failure;
}

}  // namespace KVGdiplus
