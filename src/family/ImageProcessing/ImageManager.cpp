/*
 * Holds one opened picture together with the steps and JPEG options that shape its export. Open
 * keeps either the picture or its embedded thumbnail in m_pImage. Until Open succeeds, the getters
 * and ExportTo return E_UNEXPECTED. AddOperation only stores steps and does not run them. Export
 * asks each stored step, in the order added, to fill one SImagePlan, has the image render by that
 * plan, encodes the result and writes it into the caller's stream.
 */
#include "family/ImageProcessing/ImageManager.h"

#include <cmath>
#include <utility>

#include "family/ImageProcessing/ComSupport.h"
#include "family/ImageProcessing/ImageProcessError.h"
#include "platform/gdiplus/StreamBytes.h"
#include "platform/gdiplus/VipsEncoder.h"

namespace ImageProcess {
namespace {

// The encoding an export code stands for; false for a code the library
// does not export.
bool EncodingOf(LONG eFormat, const CImageData& image, KVVips::EncodedFormat& format) {
  switch (eFormat) {
    case ImageProcess_Format_Keep:
      // Keep still encodes anew: a JPEG source stays JPEG, and a source in any other format
      // becomes PNG.
      format = image.IsJpeg() ? KVVips::EncodedFormat::Jpeg : KVVips::EncodedFormat::Png;
      return true;
    case ImageProcess_Format_BMP: format = KVVips::EncodedFormat::Bmp; return true;
    case ImageProcess_Format_JPEG: format = KVVips::EncodedFormat::Jpeg; return true;
    case ImageProcess_Format_PNG: format = KVVips::EncodedFormat::Png; return true;
    default: return false;
  }
}

}  // namespace

HRESULT CImageManager::Open(std::unique_ptr<CImageData> pImage, LONG lFlags, LONG* plStatus) {
  if (!pImage) return E_POINTER;
  // A thumbnail that is missing or fails to decode falls through: with AllowOriginal the full
  // picture is taken, otherwise the open fails.
  if (lFlags & ImageProcess_OpenImage_OpenThumbnail) {
    std::vector<BYTE> thumbnail;
    auto pThumbnail = std::make_unique<CImageData>();
    // The embedded thumbnail is stored as its image is: it follows its
    // image's orientation. It comes inside the file, so it is decoded as
    // cover art is: raster formats only.
    if (pImage->GetEmbeddedThumbnail(thumbnail) &&
        SUCCEEDED(pThumbnail->Open(std::move(thumbnail), pImage->Orientation(), KVVips::DecodeRoute::CoverArt))) {
      // On this path pImage is not moved, so the full picture is freed when Open returns and only
      // the thumbnail stays.
      m_pImage = std::move(pThumbnail);
      // The bit is ORed in, not assigned, so the caller must initialise *plStatus.
      if (plStatus) *plStatus |= ImageProcess_OpenStatus_Thumbnail;
      return S_OK;
    }
    // Failing here leaves m_pImage holding whatever an earlier Open put there.
    if (!(lFlags & ImageProcess_OpenImage_OpenThumbnail_AllowOriginal)) return IMAGEPROCESS_E_NOTHUMBNAIL;
  }
  m_pImage = std::move(pImage);
  return S_OK;
}

HRESULT CImageManager::get_ImageResolution(SIZE* pSize) {
  if (!pSize) return E_POINTER;
  if (!m_pImage) return E_UNEXPECTED;
  *pSize = m_pImage->Resolution(true);
  return S_OK;
}

HRESULT CImageManager::get_HasAlphaChannel(VARIANT_BOOL* pbHasAlpha) {
  if (!pbHasAlpha) return E_POINTER;
  if (!m_pImage) return E_UNEXPECTED;
  *pbHasAlpha = m_pImage->HasAlpha() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CImageManager::ExportTo(LONG eFormat, IStream* pStream) {
  if (!pStream) return E_POINTER;
  if (!m_pImage) return E_UNEXPECTED;
  // The null and not-opened checks run before Guarded, so Export can use *m_pImage without
  // checking it again.
  return Guarded([&] { return Export(eFormat, pStream); });
}

HRESULT CImageManager::Export(LONG eFormat, IStream* pStream) {
  KVVips::EncodedFormat format{};
  if (!EncodingOf(eFormat, *m_pImage, format)) return E_INVALIDARG;
  SImagePlan plan;
  // Steps are asked at export time, so changing an operation's settings after AddOperation still
  // counts. Every step writes into the same plan, so a later step can overwrite fields that an
  // earlier one set.
  for (const CComPtr<IImagePlanStep>& step : m_steps) step->ApplyTo(plan);
  KVVips::ImageRef picture;
  HRESULT hr = m_pImage->Render(plan, picture);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> bytes;
  // The stored 0.0 to 1.0 quality becomes the encoder's 0 to 100, rounded: 0.9 gives 90, and 1.0
  // gives 100.
  const int quality = static_cast<int>(std::lround(m_dblJpegQuality * 100.0));
  // The flag is the inverse of AllowExifDataTransfer, which defaults to false, so by default the
  // export goes without the source's metadata.
  hr = HResultFromVips(KVVips::Encode(picture.Get(), format, quality, !m_bAllowExifDataTransfer, bytes),
                       IMAGEPROCESS_E_CORRUPTIMAGE);
  if (FAILED(hr)) return hr;
  // Leave the stream at the start of the picture, ready to be read.
  const LARGE_INTEGER zero{};
  ULARGE_INTEGER start{};
  // A zero move from the current position only reports where the picture is about to start.
  hr = pStream->Seek(zero, STREAM_SEEK_CUR, &start);
  if (FAILED(hr)) return hr;
  hr = KVStreamBytes::WriteAll(pStream, bytes);
  if (FAILED(hr)) return hr;
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
  // This is reached only after a complete write; earlier failures return without moving the stream
  // back.
  return pStream->Seek(back, STREAM_SEEK_SET, nullptr);
}

HRESULT CImageManager::AddOperation(IImageOperation* pOperation) {
  if (!pOperation) return E_POINTER;
  CComPtr<IImagePlanStep> step;
  // Only operations made by this library expose IImagePlanStep, so any other IImageOperation is
  // refused. The same operation may be added twice and is then asked once per entry.
  if (FAILED(pOperation->QueryInterface(IImagePlanStep::kIID, reinterpret_cast<void**>(&step))) || !step)
    return E_INVALIDARG;
  return Guarded([&] {
    m_steps.push_back(step);
    return S_OK;
  });
}

HRESULT CImageManager::put_JPEGQuality(double dblQuality) {
  // Written as a negated range test so that NaN, which fails every comparison, is also rejected.
  if (!(dblQuality >= 0.0 && dblQuality <= 1.0)) return E_INVALIDARG;
  m_dblJpegQuality = dblQuality;
  return S_OK;
}

HRESULT CImageManager::put_AllowExifDataTransfer(VARIANT_BOOL bAllow) {
  m_bAllowExifDataTransfer = bAllow != VARIANT_FALSE;
  return S_OK;
}

HRESULT CImageManager::put_JPEGPreferLossless(VARIANT_BOOL bPrefer) {
  m_bJpegPreferLossless = bPrefer != VARIANT_FALSE;
  return S_OK;
}

HRESULT CImageManager::put_ForceUpdatePanoramaXMP(VARIANT_BOOL bForce) {
  m_bForceUpdatePanoramaXmp = bForce != VARIANT_FALSE;
  return S_OK;
}

}  // namespace ImageProcess
