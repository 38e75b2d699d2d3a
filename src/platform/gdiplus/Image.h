// Gdiplus::Image: a picture decoded from a stream, with its size and format
// queries, a scaled thumbnail, a copy, and encoding into a stream or file.
// The native image is a libvips picture; one decoded from a stream keeps the
// encoded bytes, so its pixels are decoded only when needed and a thumbnail
// can be decoded at a reduced size.
//
// Status: every operation returns its status and records a failing one as
// the image's last status; GetLastStatus hands that out and resets it to Ok.
// An image whose decoding failed has no native image: its width and height
// read 0 and every further operation fails with InvalidParameter.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/Stream.h"
#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace Gdiplus {

class Graphics;

class Image : public GdiplusBase {
 public:
  // Decodes the picture from the stream's current position to its end, with
  // the decoders of the cover-art route (raster formats only).
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // The same with the decoders of the given route.
  Image(IStream* stream, KVVips::DecodeRoute route);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  virtual ~Image();
  Image& operator=(const Image&) = delete;

  UINT GetWidth() const;
  UINT GetHeight() const;
  // The file format the picture was decoded from (ImageFormatMemoryBMP for
  // pictures made in memory).
  Status GetRawFormat(GUID* format) const;
  PixelFormat GetPixelFormat() const;
  // A new picture of exactly thumbWidth × thumbHeight (a size of 0 counts as
  // 1); the callback is never called. On failure the new object carries the
  // failing status; null only when no object could be allocated.
  Image* GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort callback = nullptr,
                           void* callbackData = nullptr);
  // An independent copy of the same dynamic type, with this last status.
  virtual Image* Clone() const;
  // Encodes with the encoder of that class id, writing from the stream's
  // current position (or replacing the file). EncoderQuality applies to JPEG.
  Status Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* encoderParams = nullptr);
  Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams = nullptr);

  Status GetLastStatus() const;
  // Records a failing status as the last status (Ok is not recorded) and
  // returns it.
  Status SetStatus(Status status) const;

 protected:
  friend class Graphics;

  Image() = default;
  Image(const Image&) = default;

  bool HasNative() const { return static_cast<bool>(m_native); }
  VipsImage* Native() const { return m_native.Get(); }
  // A picture made in memory replaces the native image.
  void SetNative(KVVips::ImageRef native, PixelFormat format);

 private:
  Status Load(IStream* stream);
  Status Encode(const CLSID* clsidEncoder, const EncoderParameters* encoderParams, std::vector<BYTE>& out);

  // Declared before the native image, which may read from it, so that it is
  // released after it.
  std::shared_ptr<const std::vector<BYTE>> m_encoded;
  KVVips::ImageRef m_native;
  KVVips::DecodeRoute m_route = KVVips::DecodeRoute::CoverArt;
  GUID m_rawFormat = ImageFormatUndefined;
  PixelFormat m_pixelFormat = PixelFormatUndefined;
  mutable Status m_lastResult = Ok;
};

}  // namespace Gdiplus

namespace KVGdiplus {

// The pixel format that describes a libvips picture.
Gdiplus::PixelFormat PixelFormatOf(VipsImage* image);

}  // namespace KVGdiplus
