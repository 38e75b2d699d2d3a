#include "family/ImageProcessing/ImageFactory.h"

#include "family/ImageProcessing/ComSupport.h"
#include "family/ImageProcessing/ImageFile.h"
#include "family/ImageProcessing/ImageFileSource.h"
#include "family/ImageProcessing/ImageManager.h"
#include "platform/gdiplus/StreamBytes.h"

namespace ImageProcess {
namespace {

constexpr LONG kKnownOpenFlags =
    ImageProcess_OpenImage_OpenThumbnail | ImageProcess_OpenImage_OpenThumbnail_AllowOriginal;

// A named file is a photo of its own; a stream carries a picture that came
// with something else (cover art), which only the raster decoders may read.
KVVips::DecodeRoute RouteOf(IStream* pStream) {
  return pStream ? KVVips::DecodeRoute::CoverArt : KVVips::DecodeRoute::Photo;
}

// A named file is decoded as libvips reads it, without a copy in memory,
// where its format allows; a stream, and a file of any other format, is read
// whole and decoded from memory.
HRESULT OpenImageData(BSTR bstrUri, IStream* pStream, CImageData& image) {
  const KVVips::DecodeRoute route = RouteOf(pStream);
  if (!pStream) {
    KVVips::SourceRef source;
    HRESULT hr = OpenImageSource(bstrUri, source);
    if (FAILED(hr)) return hr;
    hr = image.Open(std::move(source), route);
    if (hr != S_FALSE) return hr;
  }
  std::vector<BYTE> bytes;
  HRESULT hr = pStream ? KVStreamBytes::ReadToEnd(pStream, kMaxImageFileBytes, bytes) : ReadImageFile(bstrUri, bytes);
  if (FAILED(hr)) return hr;
  return image.Open(std::move(bytes), 0, route);
}

}  // namespace

HRESULT CImageFactory::FinalConstruct() { return KVVips::Start() ? S_OK : E_FAIL; }

HRESULT CImageFactory::OpenImage(BSTR bstrUri, IStream* pStream, LONG lFlags, LONG* plStatus,
                                 IImageManager** ppImageManager) {
  if (!ppImageManager) return E_POINTER;
  *ppImageManager = nullptr;
  const bool bUri = bstrUri && *bstrUri;
  if (bUri == (pStream != nullptr)) return E_INVALIDARG;
  if (lFlags & ~kKnownOpenFlags) return E_INVALIDARG;
  return Guarded([&] { return Open(bstrUri, pStream, lFlags, plStatus, ppImageManager); });
}

HRESULT CImageFactory::Open(BSTR bstrUri, IStream* pStream, LONG lFlags, LONG* plStatus,
                            IImageManager** ppImageManager) {
  auto pImage = std::make_unique<CImageData>();
  HRESULT hr = OpenImageData(bstrUri, pStream, *pImage);
  if (FAILED(hr)) return hr;
  CComPtr<CComObject<CImageManager>> manager;
  hr = CreateObject(manager);
  if (FAILED(hr)) return hr;
  hr = manager->Open(std::move(pImage), lFlags, plStatus);
  if (FAILED(hr)) return hr;
  return manager->QueryInterface(IImageManager::kIID, reinterpret_cast<void**>(ppImageManager));
}

}  // namespace ImageProcess
