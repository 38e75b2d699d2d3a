#include "platform/gdiplus/Image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/gdiplus/StreamBytes.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/VipsPixels.h"
#include "platform/system/TextConversion.h"

namespace Gdiplus {
namespace {

// More than any picture the component is handed; a longer stream is refused
// rather than read into memory.
constexpr std::size_t kMaxEncodedBytes = std::size_t{1} << 30;

// The file format GUID of a libvips loader's name.
GUID RawFormatOfLoader(const char* pszLoader) {
  struct SEntry {
    const char* pszPrefix;
    const GUID& format;
  };
  static const SEntry kFormats[] = {
      {"jpegload", ImageFormatJPEG}, {"pngload", ImageFormatPNG},   {"gifload", ImageFormatGIF},
      {"tiffload", ImageFormatTIFF}, {"magickload", ImageFormatBMP}, {"kvbmpload", ImageFormatBMP},
  };
  for (const SEntry& e : kFormats)
    if (std::strncmp(pszLoader, e.pszPrefix, std::strlen(e.pszPrefix)) == 0) return e.format;
  return ImageFormatUndefined;
}

}  // namespace

Image::Image(IStream* stream, BOOL) : Image(stream, KVVips::DecodeRoute::CoverArt) {}

Image::Image(IStream* stream, KVVips::DecodeRoute route) : m_route(route) { SetStatus(Load(stream)); }

Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new Image(stream, useEmbeddedColorManagement);
}

Image::~Image() = default;

Status Image::Load(IStream* stream) {
  if (!stream) return InvalidParameter;
  if (!KVVips::IsStarted()) return GdiplusNotInitialized;
  auto encoded = std::make_shared<std::vector<BYTE>>();
  const HRESULT hr = KVStreamBytes::ReadToEnd(stream, kMaxEncodedBytes, *encoded);
  if (hr == E_OUTOFMEMORY) return OutOfMemory;
  if (FAILED(hr)) return Win32Error;
  const char* pszLoader = KVVips::FindLoader(encoded->data(), encoded->size(), m_route);
  if (!pszLoader) return KVGdiplus::StatusFromVips(-1, UnknownImageFormat);
  KVVips::ImageRef native;
  const int result = KVVips::LoadBuffer(encoded->data(), encoded->size(), native, m_route);
  if (result != 0) return KVGdiplus::StatusFromVips(result, UnknownImageFormat);
  if (!KVVips::FitsPixelLimit(native.Get())) return OutOfMemory;
  m_encoded = std::move(encoded);
  m_native = std::move(native);
  m_rawFormat = RawFormatOfLoader(pszLoader);
  m_pixelFormat = KVGdiplus::PixelFormatOf(m_native.Get());
  return Ok;
}

void Image::SetNative(KVVips::ImageRef native, PixelFormat format) {
  m_native = std::move(native);
  m_encoded.reset();
  m_rawFormat = ImageFormatMemoryBMP;
  m_pixelFormat = format;
}

UINT Image::GetWidth() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return 0;
  }
  return static_cast<UINT>(vips_image_get_width(Native()));
}

UINT Image::GetHeight() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return 0;
  }
  return static_cast<UINT>(vips_image_get_height(Native()));
}

Status Image::GetRawFormat(GUID* format) const {
  if (!format || !HasNative()) return SetStatus(InvalidParameter);
  *format = m_rawFormat;
  return Ok;
}

PixelFormat Image::GetPixelFormat() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return PixelFormatUndefined;
  }
  return m_pixelFormat;
}

Image* Image::GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort, void*) {
  auto* thumbnail = new Bitmap();
  if (!thumbnail) return nullptr;
  const int width = static_cast<int>(std::clamp<UINT>(thumbWidth, 1, INT32_MAX));
  const int height = static_cast<int>(std::clamp<UINT>(thumbHeight, 1, INT32_MAX));
  if (!HasNative()) {
    thumbnail->SetStatus(SetStatus(InvalidParameter));
    return thumbnail;
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > KVVips::kMaxPixels) {
    thumbnail->SetStatus(SetStatus(OutOfMemory));
    return thumbnail;
  }
  // Decoded anew from the encoded bytes where there are any, so that the
  // decoder can skip detail it would only throw away.
  KVVips::ImageRef scaled, srgb;
  int result = m_encoded ? KVVips::ThumbnailBuffer(m_encoded->data(), m_encoded->size(), width, height,
                                                   VIPS_SIZE_FORCE, scaled, m_route)
                         : vips_thumbnail_image(Native(), scaled.Out(), width, "height", height, "size",
                                                VIPS_SIZE_FORCE, "no_rotate", TRUE, nullptr);
  if (result == 0) result = KVVips::ToSrgb8(scaled.Get(), srgb);
  KVVips::ImageRef pixels;
  if (result == 0) *pixels.Out() = vips_image_copy_memory(srgb.Get());
  if (!pixels) {
    thumbnail->SetStatus(SetStatus(KVGdiplus::StatusFromVips(-1)));
    return thumbnail;
  }
  thumbnail->SetNative(pixels, KVGdiplus::PixelFormatOf(pixels.Get()));
  return thumbnail;
}

Image* Image::Clone() const { return new Image(*this); }

Status Image::Encode(const CLSID* clsidEncoder, const EncoderParameters* encoderParams, std::vector<BYTE>& out) {
  if (!clsidEncoder || !HasNative()) return InvalidParameter;
  const ImageCodecInfo* codec = KVGdiplus::FindEncoder(*clsidEncoder);
  if (!codec) return InvalidParameter;
  return KVGdiplus::Encode(Native(), *codec, encoderParams, out);
}

Status Image::Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* encoderParams) {
  if (!stream) return SetStatus(InvalidParameter);
  std::vector<BYTE> bytes;
  if (Status s = Encode(clsidEncoder, encoderParams, bytes); s != Ok) return SetStatus(s);
  return SetStatus(SUCCEEDED(KVStreamBytes::WriteAll(stream, bytes)) ? Ok : Win32Error);
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams) {
  if (!filename || !*filename) return SetStatus(InvalidParameter);
  std::vector<BYTE> bytes;
  if (Status s = Encode(clsidEncoder, encoderParams, bytes); s != Ok) return SetStatus(s);
  std::ofstream file(Utf8FromWide(filename), std::ios::binary | std::ios::trunc);
  if (!file) return SetStatus(Win32Error);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return SetStatus(file ? Ok : Win32Error);
}

Status Image::GetLastStatus() const { return std::exchange(m_lastResult, Ok); }

Status Image::SetStatus(Status status) const {
  if (status != Ok) m_lastResult = status;
  return status;
}

}  // namespace Gdiplus

namespace KVGdiplus {

Gdiplus::PixelFormat PixelFormatOf(VipsImage* image) {
  const bool bAlpha = vips_image_hasalpha(image);
  const bool bWide = vips_format_sizeof(vips_image_get_format(image)) > 1;
  if (bWide) return bAlpha ? Gdiplus::PixelFormat64bppARGB : Gdiplus::PixelFormat48bppRGB;
  return bAlpha ? Gdiplus::PixelFormat32bppARGB : Gdiplus::PixelFormat24bppRGB;
}

}  // namespace KVGdiplus
