#include "family/ImageProcessing/ImageData.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "family/ImageProcessing/ExifThumbnail.h"
#include "family/ImageProcessing/ImageProcessError.h"
#include "family/ImageProcessing/OrientationOutsideExif.h"
#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/VipsPixels.h"

namespace ImageProcess {
namespace {

bool LoaderIs(const char* pszLoader, const char* pszPrefix) {
  return pszLoader && std::strncmp(pszLoader, pszPrefix, std::strlen(pszPrefix)) == 0;
}

// Centres the picture on a box-sized canvas: transparent where the picture
// has alpha, white otherwise.
int PadToBox(VipsImage* in, SIZE box, KVVips::ImageRef& out) {
  const bool bAlpha = vips_image_hasalpha(in);
  VipsArrayDouble* background = bAlpha ? vips_array_double_newv(4, 0.0, 0.0, 0.0, 0.0)
                                       : vips_array_double_newv(3, 255.0, 255.0, 255.0);
  const int result = vips_gravity(in, out.Out(), VIPS_COMPASS_DIRECTION_CENTRE, box.cx, box.cy, "extend",
                                  VIPS_EXTEND_BACKGROUND, "background", background, nullptr);
  vips_area_unref(VIPS_AREA(background));
  return result;
}

// Scales a picture decoded whole into the box. It is marked as one to be
// read from top to bottom, as a loader marks a picture that it decodes as
// it goes, so that libvips shrinks it in strips rather than in small tiles
// that each go over whole rows of sums.
int ThumbnailOfDecoded(VipsImage* in, SIZE box, VipsSize size, KVVips::ImageRef& out) {
  KVVips::ImageRef marked;
  if (vips_copy(in, marked.Out(), nullptr) != 0) return -1;
  vips_image_set_int(marked.Get(), VIPS_META_SEQUENTIAL, 1);
  return vips_thumbnail_image(marked.Get(), out.Out(), box.cx, "height", box.cy, "size", size, "no_rotate", TRUE,
                              nullptr);
}

}  // namespace

HRESULT CImageData::Open(std::vector<BYTE> bytes, int orientation, KVVips::DecodeRoute route) {
  if (bytes.empty()) return IMAGEPROCESS_E_UNKNOWNFORMAT;
  m_bytes = std::move(bytes);
  m_route = route;
  m_pszLoader = KVVips::FindLoader(m_bytes.data(), m_bytes.size(), m_route);
  if (!m_pszLoader) return HResultFromVips(-1, IMAGEPROCESS_E_UNKNOWNFORMAT);
  if (IsBmp()) return ReadBmpHeader(orientation);
  return ReadHeader(KVVips::LoadBuffer(m_bytes.data(), m_bytes.size(), m_header, m_route), orientation);
}

HRESULT CImageData::Open(KVVips::SourceRef source, KVVips::DecodeRoute route) {
  m_pszLoader = KVVips::FindSourceLoader(source.Get(), route);
  if (!m_pszLoader) return S_FALSE;
  m_route = route;
  m_source = std::move(source);
  return ReadHeader(KVVips::LoadSource(m_source.Get(), m_header), 0);
}

// The rest of opening, after the header was loaded with the given result.
HRESULT CImageData::ReadHeader(int result, int orientation) {
  if (result != 0) return HResultFromVips(result, IMAGEPROCESS_E_CORRUPTIMAGE);
  if (!KVVips::FitsPixelLimit(m_header.Get())) return IMAGEPROCESS_E_IMAGETOOLARGE;
  m_orientation = orientation ? orientation : OwnOrientation();
  m_size = SIZE{vips_image_get_width(m_header.Get()), vips_image_get_height(m_header.Get())};
  m_bAlpha = vips_image_hasalpha(m_header.Get());
  return S_OK;
}

// The orientation the picture states: in its EXIF block as libvips reads
// it, else in XMP or in the PNG chunks libvips passes over; 1 without any.
int CImageData::OwnOrientation() const {
  if (vips_image_get_typeof(m_header.Get(), VIPS_META_ORIENTATION) != 0)
    return vips_image_get_orientation(m_header.Get());
  const int orientation = COrientationOutsideExif::Find(m_header.Get(), PngBytes());
  return orientation ? orientation : 1;
}

// The whole of a PNG file, for the chunks libvips does not read; empty for
// any other format, and when a file cannot be mapped.
std::span<const unsigned char> CImageData::PngBytes() const {
  if (!LoaderIs(m_pszLoader, "pngload")) return {};
  if (!m_bytes.empty()) return m_bytes;
  size_t cb = 0;
  const void* pMap = m_source ? vips_source_map(m_source.Get(), &cb) : nullptr;
  if (!pMap) {
    vips_error_clear();
    return {};
  }
  return {static_cast<const unsigned char*>(pMap), cb};
}

// The rest of opening a BMP: its headers say what the reader that the
// loader names will decode. A BMP has no orientation of its own.
HRESULT CImageData::ReadBmpHeader(int orientation) {
  const KVBmp::Reader reader = LoaderIs(m_pszLoader, "kvbmpload") ? KVBmp::Reader::Own : KVBmp::Reader::ImageMagick;
  KVBmp::SHeader header;
  const int result = KVBmp::ReadHeader(m_bytes.data(), m_bytes.size(), reader, header);
  if (result != 0) return HResultFromVips(result, IMAGEPROCESS_E_CORRUPTIMAGE);
  const auto pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
  if (pixels > KVVips::kMaxPixels) return IMAGEPROCESS_E_IMAGETOOLARGE;
  m_orientation = orientation ? orientation : 1;
  m_size = SIZE{header.width, header.height};
  m_bAlpha = header.bAlpha;
  return S_OK;
}

// Our BMP reader, or ImageMagick, which the decoder lets in for BMP only.
bool CImageData::IsBmp() const { return LoaderIs(m_pszLoader, "kvbmpload") || LoaderIs(m_pszLoader, "magickload"); }

bool CImageData::GetEmbeddedThumbnail(std::vector<BYTE>& out) const {
  return m_header && ReadExifThumbnail(m_header.Get(), out);
}

SIZE CImageData::Resolution(bool bUpright) const {
  if (bUpright && m_orientation >= 5) return SIZE{m_size.cy, m_size.cx};
  return m_size;
}

bool CImageData::HasAlpha() const { return m_bAlpha; }

bool CImageData::IsJpeg() const { return LoaderIs(m_pszLoader, "jpegload"); }

// The whole picture: as its header was read, or, for a BMP, decoded now.
int CImageData::Decode(KVVips::ImageRef& out) const {
  if (m_header) {
    out = m_header;
    return 0;
  }
  return KVVips::LoadBuffer(m_bytes.data(), m_bytes.size(), out, m_route);
}

int CImageData::Fit(const SImagePlan& plan, int orientation, KVVips::ImageRef& out) const {
  if (!plan.bResize) return Decode(out);
  // The box applies to the upright picture; the decoder sees it as stored.
  SIZE box = plan.box;
  if (orientation >= 5) std::swap(box.cx, box.cy);
  const VipsSize size = plan.bKeepAspectRatio ? VIPS_SIZE_BOTH : VIPS_SIZE_FORCE;
  if (m_source) return KVVips::ThumbnailSource(m_source.Get(), box.cx, box.cy, size, out);
  if (!IsBmp()) return KVVips::ThumbnailBuffer(m_bytes.data(), m_bytes.size(), box.cx, box.cy, size, out, m_route);
  // Neither BMP reader decodes at a reduced size: the picture is decoded
  // once, whole, and scaled, where a thumbnail of the bytes would have
  // ImageMagick read them twice.
  KVVips::ImageRef full;
  if (Decode(full) != 0) return -1;
  return ThumbnailOfDecoded(full.Get(), box, size, out);
}

HRESULT CImageData::Render(const SImagePlan& plan, KVVips::ImageRef& out) const {
  if (m_size.cx == 0) return E_UNEXPECTED;
  const int orientation = plan.bAutoOrient ? m_orientation : 1;
  KVVips::ImageRef fitted, upright, picture;
  int result = Fit(plan, orientation, fitted);
  if (result == 0) result = KVVips::Orient(fitted.Get(), orientation, upright);
  if (result == 0) result = KVVips::ToSrgb8(upright.Get(), picture);
  if (result == 0 && plan.bResize && plan.bKeepAspectRatio && !plan.bCropToAspectRatio) {
    KVVips::ImageRef padded;
    result = PadToBox(picture.Get(), plan.box, padded);
    picture = padded;
  }
  if (result == 0 && plan.bFlattenAlpha) {
    KVVips::ImageRef flat;
    result = KVVips::FlattenOnWhite(picture.Get(), flat);
    picture = flat;
  }
  if (result != 0) return HResultFromVips(result, IMAGEPROCESS_E_CORRUPTIMAGE);
  out = picture;
  return S_OK;
}

}  // namespace ImageProcess
