// The encoders of the GDI+ layer, found by class id (Save) or listed
// (GetImageEncoders).
#pragma once

#include <cstddef>

#include "platform/gdiplus/GdiplusTypes.h"

namespace KVGdiplus {

// BMP, JPEG, GIF, TIFF and PNG, in that order.
const Gdiplus::ImageCodecInfo* Encoders(std::size_t* pCount);

// The encoder with that class id, or null.
const Gdiplus::ImageCodecInfo* FindEncoder(const CLSID& clsid);

}  // namespace KVGdiplus
