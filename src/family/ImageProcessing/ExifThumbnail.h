// The thumbnail that cameras embed in a picture's EXIF data.
#pragma once

#include <vector>

#include "platform/gdiplus/VipsRuntime.h"

namespace ImageProcess {

// The embedded thumbnail's encoded bytes (a JPEG) from the picture's EXIF
// block; false when the picture has no EXIF block or it holds no thumbnail.
bool ReadExifThumbnail(VipsImage* picture, std::vector<unsigned char>& out);

}  // namespace ImageProcess
