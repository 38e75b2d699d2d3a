// One opened picture: its encoded bytes, or the file libvips reads them
// from, with the header read, ready to be rendered through a plan. Pixels
// are decoded only when a plan is rendered, and then at the smallest size
// the format allows for the plan's box. A BMP's header is read from its own
// bytes, so that rendering is the only time it is decoded.
#pragma once

#include <span>
#include <vector>

#include "family/ImageProcessing/ImagePlan.h"
#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace ImageProcess {

class CImageData {
 public:
  CImageData() = default;
  CImageData(const CImageData&) = delete;
  CImageData& operator=(const CImageData&) = delete;

  // Takes the bytes and reads the picture's header with the decoders of the
  // route. orientation (1 to 8) replaces the picture's own orientation;
  // 0 keeps it. IMAGEPROCESS_E_UNKNOWNFORMAT for empty or unrecognised bytes
  // and for a format the route does not decode, IMAGEPROCESS_E_CORRUPTIMAGE
  // for a header that cannot be read, IMAGEPROCESS_E_IMAGETOOLARGE past the
  // pixel limit. A BMP whose rows are cut short is refused here as well;
  // damage that only its decoder sees shows when it is rendered.
  HRESULT Open(std::vector<BYTE> bytes, int orientation, KVVips::DecodeRoute route);
  // The same for a file that libvips reads as it decodes; S_FALSE, with
  // nothing opened, for a format that is read from memory only (or that the
  // route does not decode, which the bytes then refuse).
  HRESULT Open(KVVips::SourceRef source, KVVips::DecodeRoute route);

  // The embedded EXIF thumbnail's bytes; false when there is none.
  bool GetEmbeddedThumbnail(std::vector<BYTE>& out) const;

  int Orientation() const { return m_orientation; }
  // The size as stored, or as shown upright.
  SIZE Resolution(bool bUpright) const;
  bool HasAlpha() const;
  bool IsJpeg() const;

  // The picture as the plan asks, as 8-bit sRGB; IMAGEPROCESS_E_CORRUPTIMAGE
  // when it cannot be decoded. Damage further into the data may only show
  // when the result's pixels are read.
  HRESULT Render(const SImagePlan& plan, KVVips::ImageRef& out) const;

 private:
  HRESULT ReadHeader(int result, int orientation);
  HRESULT ReadBmpHeader(int orientation);
  int OwnOrientation() const;
  std::span<const unsigned char> PngBytes() const;
  bool IsBmp() const;
  int Decode(KVVips::ImageRef& out) const;
  int Fit(const SImagePlan& plan, int orientation, KVVips::ImageRef& out) const;

  // Declared before the header, which reads from them; one of the two holds
  // the picture.
  std::vector<BYTE> m_bytes;
  KVVips::SourceRef m_source;
  // The picture as libvips read its header; none for a BMP.
  KVVips::ImageRef m_header;
  // What the header says, whichever way it was read; zero until opened.
  SIZE m_size{0, 0};
  bool m_bAlpha = false;
  const char* m_pszLoader = nullptr;
  KVVips::DecodeRoute m_route = KVVips::DecodeRoute::CoverArt;
  int m_orientation = 1;
};

}  // namespace ImageProcess
