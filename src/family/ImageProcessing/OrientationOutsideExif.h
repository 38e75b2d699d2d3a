// The orientation of a picture that states it somewhere libvips does not
// look: XMP's tiff:Orientation (JPEG, WebP, PNG), a PNG's eXIf chunk after
// its image data, or the "Raw profile type exif" text chunk that ImageMagick
// and older tools write into PNGs. libvips' own reading of the EXIF block
// comes first; this is asked only when it found no orientation.
#pragma once

#include <span>

#include "platform/gdiplus/VipsRuntime.h"

namespace ImageProcess {

class COrientationOutsideExif {
 public:
  // 1 to 8, or 0 when the picture states none. header is the picture as
  // libvips read it; png is the whole file when it is a PNG, else empty.
  static int Find(VipsImage* header, std::span<const unsigned char> png);

  // Each place on its own, for the same answer.
  static int FromXmp(std::span<const unsigned char> xmp);
  static int FromPngChunks(std::span<const unsigned char> png);
  // An EXIF block, with or without the "Exif\0\0" header in front.
  static int FromExif(std::span<const unsigned char> exif);
  // The text of a "Raw profile type" chunk: a blank line, the profile's
  // name, its length in bytes, then the bytes in hexadecimal.
  static int FromRawProfileText(std::span<const unsigned char> text);
};

}  // namespace ImageProcess
