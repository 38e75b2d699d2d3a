/*
 * Image wraps one native handle of the GDI+ module. Every operation that reaches the module goes
 * through Flat on decoding, or through the cached table once a handle exists. Queries read a
 * GpImageInfo snapshot on each call, and a query on an image without a handle reads as zero or
 * undefined while recording InvalidParameter. GetThumbnailImage returns a new Bitmap that takes
 * over the module's scaled handle. Status travels through the mutable last status, so const
 * queries can record failures too.
 */
#include "platform/gdiplus/Image.h"

#include <utility>

#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/GdiplusStartup.h"

namespace Gdiplus {

// The start-up check comes before opening the module, so no module is mapped before any
// GdiplusStartup.
Status Image::Flat(const GdiplusFlatApi*& api) {
  api = nullptr;
  if (!KVGdiplus::WasStarted()) return GdiplusNotInitialized;
  api = GdiplusFlat();
  return api ? Ok : GenericError;
}

// The colour-management flag is ignored. Decoding always uses the cover-art route.
Image::Image(IStream* stream, BOOL) : Image(stream, KVVips::DecodeRoute::CoverArt) {}

// The load status is kept as the last status. On failure m_native stays null.
Image::Image(IStream* stream, KVVips::DecodeRoute route) { SetStatus(Load(stream, route)); }

// The copy keeps the original's last status. If there is no source handle, the module cannot be
// reached, or cloning fails, the copy has no handle, and every later operation fails with
// InvalidParameter.
Image::Image(const Image& other) : GdiplusBase(), m_lastResult(other.m_lastResult) {
  const GdiplusFlatApi* api = nullptr;
  if (other.m_native && Flat(api) == Ok) api->CloneImage(other.m_native, &m_native);
}

Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new Image(stream, useEmbeddedColorManagement);
}

Image::~Image() { SetNative(nullptr); }

Status Image::Load(IStream* stream, KVVips::DecodeRoute route) {
  if (!stream) return InvalidParameter;
  const GdiplusFlatApi* api = nullptr;
  if (Status s = Flat(api); s != Ok) return s;
  // The module writes m_native only on Ok, so a failed decode leaves it null.
  return api->LoadImageFromStream(stream, route, &m_native);
}

// Disposes any previous handle before taking over the new one, so the image owns exactly one
// handle at a time.
void Image::SetNative(GpImage* native) {
  // A native image exists only where the module was opened.
  if (m_native) GdiplusFlat()->DisposeImage(m_native);
  m_native = native;
}

GpImageInfo Image::Info() const {
  GpImageInfo info;
  // With no handle, the zeroed defaults are returned: size 0 and PixelFormatUndefined.
  if (m_native) GdiplusFlat()->GetImageInfo(m_native, &info);
  return info;
}

UINT Image::GetWidth() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return 0;
  }
  return Info().width;
}

UINT Image::GetHeight() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return 0;
  }
  return Info().height;
}

Status Image::GetRawFormat(GUID* format) const {
  if (!format || !HasNative()) return SetStatus(InvalidParameter);
  *format = Info().rawFormat;
  return Ok;
}

PixelFormat Image::GetPixelFormat() const {
  if (!HasNative()) {
    SetStatus(InvalidParameter);
    return PixelFormatUndefined;
  }
  return Info().pixelFormat;
}

Image* Image::GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort, void*) {
  // Bitmap comes from GdiplusBase's malloc-based operator new, which returns null rather than
  // throwing, so this check is meaningful.
  auto* thumbnail = new Bitmap();
  if (!thumbnail) return nullptr;
  if (!HasNative()) {
    // The failure is recorded on this image and, through SetStatus returning it, on the new
    // thumbnail too.
    thumbnail->SetStatus(SetStatus(InvalidParameter));
    return thumbnail;
  }
  GpImage* scaled = nullptr;
  const Status s = GdiplusFlat()->GetImageThumbnail(m_native, thumbWidth, thumbHeight, &scaled);
  if (s != Ok) {
    thumbnail->SetStatus(SetStatus(s));
    return thumbnail;
  }
  // The thumbnail takes ownership of the scaled handle.
  thumbnail->SetNative(scaled);
  return thumbnail;
}

Image* Image::Clone() const { return new Image(*this); }

Status Image::Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* encoderParams) {
  if (!stream) return SetStatus(InvalidParameter);
  if (!clsidEncoder || !HasNative()) return SetStatus(InvalidParameter);
  return SetStatus(GdiplusFlat()->SaveImageToStream(m_native, stream, clsidEncoder, encoderParams));
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams) {
  // An empty file name is rejected as well as a null one.
  if (!filename || !*filename) return SetStatus(InvalidParameter);
  if (!clsidEncoder || !HasNative()) return SetStatus(InvalidParameter);
  return SetStatus(GdiplusFlat()->SaveImageToFile(m_native, filename, clsidEncoder, encoderParams));
}

// m_lastResult is mutable, so const methods can record and reset it.
Status Image::GetLastStatus() const { return std::exchange(m_lastResult, Ok); }

Status Image::SetStatus(Status status) const {
  if (status != Ok) m_lastResult = status;
  return status;
}

}  // namespace Gdiplus
