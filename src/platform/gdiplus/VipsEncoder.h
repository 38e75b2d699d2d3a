// Encoding a picture into the bytes of a file format. Follows the libvips
// convention: 0 on success, -1 with the reason in libvips' error buffer.
#pragma once

#include <vector>

#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

enum class EncodedFormat { Bmp, Jpeg, Png, Gif, Tiff };

// The picture is converted to 8-bit sRGB first. JPEG and BMP have no alpha:
// theirs is flattened onto white; PNG, GIF and TIFF keep it. jpegQuality is
// 1 to 100 (lower values count as 1). bStrip leaves the source's metadata
// (EXIF, XMP, colour profile) out of the file.
int Encode(VipsImage* in, EncodedFormat format, int jpegQuality, bool bStrip, std::vector<unsigned char>& out);

}  // namespace KVVips
