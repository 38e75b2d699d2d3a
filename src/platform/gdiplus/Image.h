// Gdiplus::Image: a picture decoded from a stream, with its size and format
// queries, a scaled thumbnail, a copy, and encoding into a stream or file.
// The native image is a handle of the GDI+ module (GdiplusFlat.h), which
// opens at the first decode, encode or drawing.
//
// Status: every operation returns its status and records a failing one as
// the image's last status; GetLastStatus hands that out and resets it to Ok.
// An image whose decoding failed has no native image: its width and height
// read 0 and every further operation fails with InvalidParameter. Before any
// GdiplusStartup nothing decodes (GdiplusNotInitialized); when the module
// cannot be opened, GenericError.
#pragma once

#include "platform/com/Stream.h"
#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/GdiplusFlat.h"
#include "platform/gdiplus/GdiplusTypes.h"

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
  // A copy holds a clone of the native image (none when cloning fails).
  Image(const Image& other);

  bool HasNative() const { return m_native != nullptr; }
  GpImage* Native() const { return m_native; }
  // Takes over a handle made by the module, replacing the native image.
  void SetNative(GpImage* native);
  // The module's table when GDI+ was started and the module opens: Ok;
  // otherwise the status every operation then fails with.
  static Status Flat(const GdiplusFlatApi*& api);

 private:
  Status Load(IStream* stream, KVVips::DecodeRoute route);
  GpImageInfo Info() const;

  GpImage* m_native = nullptr;  // owned
  mutable Status m_lastResult = Ok;
};

}  // namespace Gdiplus
