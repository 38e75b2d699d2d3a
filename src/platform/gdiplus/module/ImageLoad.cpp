// Decoding a picture from a stream.
#include <cstring>
#include <new>
#include <utility>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/StreamBytes.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/module/GpImage.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

// More than any picture the component is handed; a longer stream is refused
// rather than read into memory.
constexpr std::size_t kMaxEncodedBytes = std::size_t{1} << 30;

// The file format GUID of a libvips loader's name.
GUID RawFormatOfLoader(const char* pszLoader) {
  struct SEntry {
    const char* pszPrefix;
    const GUID& format;
  };
  // Names are matched by prefix, so each buffer or source variant of a loader maps to the same
  // GUID. magickload maps to BMP because ImageMagick is let in for BMP only.
  static const SEntry kFormats[] = {
      {"jpegload", ImageFormatJPEG}, {"pngload", ImageFormatPNG},   {"gifload", ImageFormatGIF},
      {"tiffload", ImageFormatTIFF}, {"magickload", ImageFormatBMP}, {"kvbmpload", ImageFormatBMP},
  };
  for (const SEntry& e : kFormats)
    if (std::strncmp(pszLoader, e.pszPrefix, std::strlen(e.pszPrefix)) == 0) return e.format;
  // A loader outside the table gives ImageFormatUndefined, but the picture still loads.
  return ImageFormatUndefined;
}

}  // namespace

Status LoadImageFromStream(IStream* stream, KVVips::DecodeRoute route, GpImage** image) {
  if (!stream || !image) return InvalidParameter;
  // The bytes are held in a shared_ptr so that clones can share them.
  auto encoded = std::make_shared<std::vector<BYTE>>();
  // Streams longer than 1 GiB are refused. Out of memory maps to OutOfMemory; any other read
  // failure maps to Win32Error.
  const HRESULT hr = KVStreamBytes::ReadToEnd(stream, kMaxEncodedBytes, *encoded);
  if (hr == E_OUTOFMEMORY) return OutOfMemory;
  if (FAILED(hr)) return Win32Error;
  // The loader is found first only to name the raw format; no loader means UnknownImageFormat.
  const char* pszLoader = KVVips::FindLoader(encoded->data(), encoded->size(), route);
  if (!pszLoader) return StatusFromVips(-1, UnknownImageFormat);
  KVVips::ImageRef native;
  const int result = KVVips::LoadBuffer(encoded->data(), encoded->size(), native, route);
  if (result != 0) return StatusFromVips(result, UnknownImageFormat);
  // A picture over kMaxPixels is refused before any handle is made.
  if (!KVVips::FitsPixelLimit(native.Get())) return OutOfMemory;
  auto* p = new (std::nothrow) GpImage;
  if (!p) return OutOfMemory;
  // The bytes are kept so that thumbnails and encoders can decode the picture anew.
  p->encoded = std::move(encoded);
  p->native = std::move(native);
  p->route = route;
  p->rawFormat = RawFormatOfLoader(pszLoader);
  p->pixelFormat = PixelFormatOf(p->native.Get());
  *image = p;
  return Ok;
}

}  // namespace KVGdiplus
