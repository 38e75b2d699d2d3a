/*
 * Turns an image into an encoded thumbnail stream with the image-processing library; the image is
 * named by URI or given as bytes copied into a memory stream. Both ExtractThumbnail forms check
 * their arguments and clear the out-parameters through CheckOutParameters, then share
 * ExtractWithLibrary. That opens the image (its embedded thumbnail first when bPreferExif is set)
 * and hands it to CreateThumbnailStream. CreateThumbnailStream fills the manager's operation list
 * with a resize when needed, automatic orientation, and RGB24 conversion for alpha images when
 * transparency is not allowed. It then exports in eFormat to a fresh memory stream.
 */
#include "KVThumbnailExtractorIPL.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "Toolkit/KVFoundation/KVFStreams.h"
#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProfiledScope.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComPtr.h"

using namespace ImageProcess;

namespace {

// Images larger than this in either side are fitted into it when no size
// was asked for.
constexpr LONG kDefaultMaxSide = 1024;
// Targets up to this many pixels are turned losslessly.
constexpr std::int64_t kLosslessMaxPixels = 512 * 512;
// The output stream reserves room for an uncompressed picture of the target
// size, up to this much; it grows when an encoding needs more.
constexpr ULONGLONG kMaxStreamReserve = 64ull << 20;

// The operation's full name: its prefix followed by its GUID in braces.
HRESULT OperationName(const wchar_t* pszPrefix, const GUID& guid, CComBSTR& bstrName) {
  try {
    // The name is built in a std::wstring first; that allocation throws on failure and is turned
    // into E_OUTOFMEMORY here.
    bstrName = CComBSTR(std::wstring(pszPrefix) + GuidToString(guid));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A null BSTR after the assignment is taken as a failed allocation.
  return bstrName.m_str ? S_OK : E_OUTOFMEMORY;
}

// The box the thumbnail is fitted into (signed comparisons).
SIZE TargetSize(LONG eThumbSize, SIZE image, bool bAllowSmallerThumbnails) {
  // A 100 × 80 image with eThumbSize 256 stays 100 × 80 only when smaller thumbnails are allowed;
  // otherwise the target is the 256 × 256 box, as it always is for a 300 × 200 image.
  if (eThumbSize > 0) {
    const SIZE box{eThumbSize, eThumbSize};
    const bool bFits = image.cx <= box.cx && image.cy <= box.cy;
    return bFits && bAllowSmallerThumbnails ? image : box;
  }
  // Without a size, 2000 × 1000 is fitted into 1024 × 1024, while 800 × 600 is kept, so no resize
  // is added.
  if (image.cx > kDefaultMaxSide || image.cy > kDefaultMaxSide) return SIZE{kDefaultMaxSide, kDefaultMaxSide};
  return image;
}

// Room for the target's pixels at four bytes each plus 100, capped. Each side
// is at most 2^31 and negative sides count as none, so the product of the two
// sides fits in 62 bits and times four in 64 unsigned bits.
ULONGLONG StreamReserve(SIZE target) {
  const auto side = [](LONG n) { return static_cast<ULONGLONG>(std::max<LONG>(n, 0)); };
  // A 256 × 256 target gives 256 × 256 × 4 + 100 = 262,244 bytes; the 64 MiB cap is only reached
  // past 4096 × 4096.
  const ULONGLONG cb = side(target.cx) * side(target.cy) * 4 + 100;
  return std::min(cb, kMaxStreamReserve);
}

// The out-parameters of both ExtractThumbnail forms, after their own
// argument checks gave hr: the stream is cleared, the source set to unknown.
// A null source fails the call (logged only when nothing failed before).
HRESULT CheckOutParameters(HRESULT hr, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream,
                           const std::source_location& where = std::source_location::current()) {
  // The stream is cleared before the source is looked at, so a caller with a valid ppStream gets
  // null back even when the call fails.
  if (!ppStream) {
    hr = E_POINTER;
  } else {
    *ppStream = nullptr;
  }
  if (!peSource) {
    // An earlier failure wins and is returned unlogged: a null URI with a null source yields
    // KV_E_INVALID_URI, not E_POINTER.
    if (FAILED(hr)) return hr;
    KVRuntimeLogger::LogNullPointer(KV_LOG_CATEGORY, where, true, L"peSource");
    return E_POINTER;
  }
  *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  // With both pointers good this is the caller's own check result, which still decides whether
  // extraction goes on.
  return hr;
}

// Sets the source once the image was tried, however that went: the embedded
// thumbnail when the library opened it, else the image itself.
struct SSourceOnExit {
  // Never null here, because both public forms return before ExtractWithLibrary when
  // CheckOutParameters refused a null source.
  KVTHUMBNAIL_EXTRACT_SOURCE* peSource;
  // A reference, so the destructor reads the status that OpenImage wrote; if the factory could not
  // be created it is still 0 and the source is ORIGINAL.
  const LONG& lStatus;
  ~SSourceOnExit() {
    *peSource = (lStatus & ImageProcess_OpenStatus_Thumbnail) ? KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT
                                                             : KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL;
  }
};

}  // namespace

HRESULT CreatePictureStreamFromBuffer(const BYTE* pImageData, LONG nImageDataSize, IStream** ppStream) {
  // Cleared before the other checks and set only at the end, so every failure leaves it null.
  if (!ppStream) return E_POINTER;
  *ppStream = nullptr;
  if (!pImageData) return E_POINTER;
  if (nImageDataSize < 1) return E_INVALIDARG;
  HRESULT hr = S_OK;
  CComPtr<IStream> pImageStream;
  KV_CHECK_CALL(hr, ::KVFCreateMemoryStream(NULL, static_cast<ULONGLONG>(nImageDataSize), &pImageStream));
  ULARGE_INTEGER size{};
  size.QuadPart = static_cast<ULONGLONG>(nImageDataSize);
  KV_CHECK_CALL(hr, pImageStream->SetSize(size));
  KV_CHECK_CALL(hr, pImageStream->Write(pImageData, static_cast<ULONG>(nImageDataSize), NULL));
  const LARGE_INTEGER start{};
  // The write leaves the position at the end; seeking back to 0 lets the reader start at the first
  // byte.
  KV_CHECK_CALL(hr, pImageStream->Seek(start, STREAM_SEEK_SET, NULL));
  *ppStream = pImageStream.Detach();
  return S_OK;
}

HRESULT CKVThumbnailExtractorIPL::ExtractThumbnail(BSTR bstrOriginalUri, const MetaData::CMediaTypeInfo* pMediaType,
                                                   LONG eThumbSize, LONG eFormat, double dblQuality, bool bPreferExif,
                                                   bool bAllowTransparentThumbnails, bool bAllowSmallerThumbnails,
                                                   KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) {
  KV_PROFILE_SCOPE(L"CKVThumbnailExtractorIPL::ExtractThumbnail");
  HRESULT hr = S_OK;
  // Null and empty URIs both give KV_E_INVALID_URI; the media type is only checked for null and is
  // not passed on.
  if (!bstrOriginalUri || !*bstrOriginalUri) {
    hr = KV_E_INVALID_URI;
  } else if (!pMediaType) {
    hr = E_POINTER;
  }
  // Runs even after a failed check, so the out-parameters are cleared on every return past this
  // point.
  hr = CheckOutParameters(hr, peSource, ppStream);
  if (FAILED(hr)) return hr;
  return ExtractWithLibrary(bstrOriginalUri, nullptr, eThumbSize, eFormat, dblQuality, bPreferExif,
                            bAllowTransparentThumbnails, bAllowSmallerThumbnails, peSource, ppStream);
}

HRESULT CKVThumbnailExtractorIPL::ExtractThumbnail(const BYTE* pImageData, LONG nImageDataSize,
                                                   const MetaData::CMediaTypeInfo* pMediaType, LONG eThumbSize,
                                                   LONG eFormat, double dblQuality, bool bPreferExif,
                                                   bool bAllowTransparentThumbnails, bool bAllowSmallerThumbnails,
                                                   KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) {
  KV_PROFILE_SCOPE(L"CKVThumbnailExtractorIPL::ExtractThumbnail");
  HRESULT hr = (!pImageData || !pMediaType) ? E_POINTER : S_OK;
  hr = CheckOutParameters(hr, peSource, ppStream);
  if (FAILED(hr)) return hr;
  // Checked after the out-parameters, so a zero size still leaves a null stream and an UNKNOWN
  // source.
  if (nImageDataSize < 1) return E_INVALIDARG;
  CComPtr<IStream> pImageStream;
  KV_CHECK_CALL(hr, CreatePictureStreamFromBuffer(pImageData, nImageDataSize, &pImageStream));
  return ExtractWithLibrary(nullptr, pImageStream, eThumbSize, eFormat, dblQuality, bPreferExif,
                            bAllowTransparentThumbnails, bAllowSmallerThumbnails, peSource, ppStream);
}

HRESULT CKVThumbnailExtractorIPL::ExtractWithLibrary(BSTR bstrOriginalUri, IStream* pImageStream, LONG eThumbSize,
                                                     LONG eFormat, double dblQuality, bool bPreferExif,
                                                     bool bAllowTransparentThumbnails, bool bAllowSmallerThumbnails,
                                                     KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) {
  HRESULT hr = S_OK;
  LONG lStatus = 0;
  // Declared first, so its destructor runs last, after the image manager and factory are released,
  // on every return from here.
  const SSourceOnExit source{peSource, lStatus};
  CComPtr<IImageFactory> pImageFactory;
  KV_CHECK_CALL(hr, ImageProcess::CreateInstance(CLSID_ImageFactory, NULL, CLSCTX_ALL, &pImageFactory));
  CComPtr<IImageManager> pImageManager;
  // With bPreferExif the library is asked for the embedded thumbnail, with the original allowed;
  // which one it opened comes back in lStatus.
  KV_CHECK_CALL(hr, pImageFactory->OpenImage(bstrOriginalUri, pImageStream,
                                             (bPreferExif ? (ImageProcess_OpenImage_OpenThumbnail |
                                                             ImageProcess_OpenImage_OpenThumbnail_AllowOriginal)
                                                          : 0),
                                             &lStatus, &pImageManager));
  KV_CHECK_CALL(hr, CreateThumbnailStream(eThumbSize, eFormat, dblQuality, bPreferExif, bAllowTransparentThumbnails,
                                          bAllowSmallerThumbnails, pImageManager, ppStream));
  return hr;
}

HRESULT CKVThumbnailExtractorIPL::CreateThumbnailStream(LONG eThumbSize, LONG eFormat, double dblQuality,
                                                        bool /*bPreferExif*/, bool bAllowTransparentThumbnails,
                                                        bool bAllowSmallerThumbnails, IImageManager* pImageManager,
                                                        IStream** ppStream) {
  KV_PROFILE_SCOPE(L"CKVThumbnailExtractorIPL::CreateThumbnailStream");
  if (!pImageManager || !ppStream) return E_POINTER;
  *ppStream = nullptr;
  HRESULT hr = S_OK;

  SIZE imageSize{0, 0};
  KV_CHECK_CALL(hr, pImageManager->get_ImageResolution(&imageSize));
  const SIZE size = TargetSize(eThumbSize, imageSize, bAllowSmallerThumbnails);

  CComPtr<IImageOperationList> pOperationList;
  KV_CHECK_CALL(hr, pImageManager->QueryInterface(IImageOperationList::kIID,
                                                  reinterpret_cast<void**>(&pOperationList)));
  CComPtr<IImageOperationFactory> pOperationFactory;
  KV_CHECK_CALL(hr, ImageProcess::CreateInstance(CLSID_ImageOperationFactory, NULL, CLSCTX_ALL, &pOperationFactory));

  // A resize is added only when the target differs from the image; it is set to keep the aspect
  // ratio and crop to it.
  if (size.cx != imageSize.cx || size.cy != imageSize.cy) {
    CComBSTR bstrResize;
    KV_CHECK_CALL(hr, OperationName(ImageProcess_Operation_Resize, GUID_ImageOperation_Resize, bstrResize));
    CComPtr<IImageOperation> pResize;
    KV_CHECK_CALL(hr, pOperationFactory->CreateOperation(bstrResize, &pResize));
    CComPtr<IImageResizeConfiguration> pResizeConfig;
    KV_CHECK_CALL(hr, pResize.QueryInterface(&pResizeConfig));
    KV_CHECK_CALL(hr, pResizeConfig->put_KeepAspectRatio(VARIANT_TRUE));
    KV_CHECK_CALL(hr, pResizeConfig->put_Resolution(size));
    KV_CHECK_CALL(hr, pResizeConfig->put_CropToAspectRatio(VARIANT_TRUE));
    KV_CHECK_CALL(hr, pResizeConfig->put_ResizeMode(ImageProcess_ResizeMode_FastBiLinear));
    KV_CHECK_CALL(hr, pOperationList->AddOperation(pResize));
  }

  CComBSTR bstrOrientation;
  KV_CHECK_CALL(hr,
                OperationName(ImageProcess_Operation_Orientation, GUID_ImageOperation_Orientation, bstrOrientation));
  CComPtr<IImageOperation> pOrientation;
  KV_CHECK_CALL(hr, pOperationFactory->CreateOperation(bstrOrientation, &pOrientation));
  CComPtr<IImageOrientationConfiguration> pOrientationConfig;
  KV_CHECK_CALL(hr, pOrientation.QueryInterface(&pOrientationConfig));
  KV_CHECK_CALL(hr, pOrientationConfig->put_AutoOrientation(VARIANT_TRUE));
  // The product is taken in 64 bits: a 512 × 512 target (262,144 pixels) is turned losslessly, a
  // 1024 × 1024 one is not.
  const bool bLossless = static_cast<std::int64_t>(size.cx) * size.cy <= kLosslessMaxPixels;
  KV_CHECK_CALL(hr, pOrientationConfig->put_Lossless(bLossless ? VARIANT_TRUE : VARIANT_FALSE));
  KV_CHECK_CALL(hr, pOperationList->AddOperation(pOrientation));

  VARIANT_BOOL bHasAlpha = VARIANT_FALSE;
  KV_CHECK_CALL(hr, pImageManager->get_HasAlphaChannel(&bHasAlpha));
  // Any non-zero VARIANT_BOOL counts as having alpha, not only VARIANT_TRUE.
  if (!bAllowTransparentThumbnails && bHasAlpha != VARIANT_FALSE) {
    CComBSTR bstrPixelFormat;
    KV_CHECK_CALL(hr, OperationName(ImageProcess_Operation_PixelFormat, GUID_ImageOperation_PixelFormat,
                                    bstrPixelFormat));
    CComPtr<IImageOperation> pPixelFormat;
    KV_CHECK_CALL(hr, pOperationFactory->CreateOperation(bstrPixelFormat, &pPixelFormat));
    CComPtr<IImagePixelFormatConfiguration> pPixelFormatConfig;
    KV_CHECK_CALL(hr, pPixelFormat.QueryInterface(&pPixelFormatConfig));
    KV_CHECK_CALL(hr, pPixelFormatConfig->put_PixelFormat(ImageProcess_PixelFormat_RGB24));
    KV_CHECK_CALL(hr, pOperationList->AddOperation(pPixelFormat));
  }

  CComPtr<IStream> pThumbnailStream;
  KV_CHECK_CALL(hr, ::KVFCreateMemoryStream(NULL, StreamReserve(size), &pThumbnailStream));
  // A JPEG option the library refuses is logged; the export still decides.
  if (eFormat == ImageProcess_Format_JPEG) SetJPEGOptions(pImageManager, dblQuality);
  KV_CHECK_CALL(hr, pImageManager->ExportTo(eFormat, pThumbnailStream));
  *ppStream = pThumbnailStream.Detach();
  return S_OK;
}

HRESULT CKVThumbnailExtractorIPL::SetJPEGOptions(IImageManager* pImageManager, double dblQuality) {
  HRESULT hr = S_OK;
  CComPtr<IImageJPEGOptions> pJPEGOptions;
  KV_CHECK_CALL(hr, pImageManager->QueryInterface(IImageJPEGOptions::kIID, reinterpret_cast<void**>(&pJPEGOptions)));
  // Exif data is not carried over and lossless JPEG is not preferred; CreateThumbnailStream
  // ignores the returned hr.
  KV_CHECK_CALL(hr, pJPEGOptions->put_JPEGQuality(dblQuality));
  KV_CHECK_CALL(hr, pJPEGOptions->put_AllowExifDataTransfer(VARIANT_FALSE));
  KV_CHECK_CALL(hr, pJPEGOptions->put_JPEGPreferLossless(VARIANT_FALSE));
  KV_CHECK_CALL(hr, pJPEGOptions->put_ForceUpdatePanoramaXMP(VARIANT_TRUE));
  return hr;
}
