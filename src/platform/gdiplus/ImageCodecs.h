// The encoders of the GDI+ layer, found by class id (Save) or listed
// (GetImageEncoders), and the encoding itself.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace KVGdiplus {

// BMP, JPEG, GIF, TIFF and PNG, in that order.
const Gdiplus::ImageCodecInfo* Encoders(std::size_t* pCount);

// The encoder with that class id, or null.
const Gdiplus::ImageCodecInfo* FindEncoder(const CLSID& clsid);

// Encodes the picture into bytes. JPEG takes EncoderQuality (0-100, default
// 75) and flattens alpha onto white, as BMP does; PNG keeps alpha. Metadata
// of the source is not carried over.
Gdiplus::Status Encode(VipsImage* image, const Gdiplus::ImageCodecInfo& codec,
                       const Gdiplus::EncoderParameters* pParams, std::vector<BYTE>& out);

}  // namespace KVGdiplus
