#include "KVThumbnailExtractorNMD.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "KVThumbnailExtractorIPL.h"
#include "Toolkit/KVFoundation/BinaryReceiver.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/ImageProcessing/ImageFile.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProfiledScope.h"

namespace {

using RoRezuVezo::IPropertyContainer;

// The metadata keys of one cover-art category. The MIME type key carries no
// index; the picture key names picture 0 of the category.
struct SCoverArtCategory {
  const wchar_t* pszCountKey;
  const wchar_t* pszMimeTypeKey;
  const wchar_t* pszImageKey;
};

// The categories in the order they are tried.
constexpr SCoverArtCategory kCoverArtCategories[] = {
    {L"VUDA.MetaData.CoverArtFrontCount", L"VUDA.MetaData.CoverArtFrontMimeType.",
     L"VUDA.MetaData.CoverArtFrontImage.0"},
    {L"VUDA.MetaData.CoverArtBackCount", L"VUDA.MetaData.CoverArtBackMimeType.", L"VUDA.MetaData.CoverArtBackImage.0"},
    {L"VUDA.MetaData.CoverArtBookletCount", L"VUDA.MetaData.CoverArtBookletMimeType.",
     L"VUDA.MetaData.CoverArtBookletImage.0"},
    {L"VUDA.MetaData.CoverArtOtherCount", L"VUDA.MetaData.CoverArtOtherMimeType.",
     L"VUDA.MetaData.CoverArtOtherImage.0"},
};

// What the caller asked for, handed on to the image-processing extractor.
struct SThumbnailRequest {
  BSTR bstrOriginalUri;
  const MetaData::CMediaTypeInfo* pMediaType;
  LONG eThumbSize;
  double dblQuality;
  bool bAllowSmallerThumbnails;
  LONG eFormat;
};

// Encoded picture bytes made into the thumbnail by the image-processing
// extractor; transparency is never kept for cover art.
HRESULT ConvertPicture(const std::vector<BYTE>& vecData, const SThumbnailRequest& request, IStream** ppStream) {
  // The image-processing extractor takes a 32-bit signed size.
  if (vecData.size() > static_cast<size_t>(std::numeric_limits<LONG>::max())) return E_OUTOFMEMORY;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  const HRESULT hr = CKVThumbnailExtractorIPL::ExtractThumbnail(
      vecData.data(), static_cast<LONG>(vecData.size()), request.pMediaType, request.eThumbSize, request.eFormat,
      request.dblQuality, false, false, request.bAllowSmallerThumbnails, &eSource, ppStream);
  // Any success is S_OK here: S_FALSE means "no picture" to the callers.
  return FAILED(hr) ? hr : S_OK;
}

// An embedded picture made into the thumbnail. S_FALSE when the category's
// picture is empty, so that the next category is tried.
HRESULT ExtractEmbeddedPicture(IPropertyContainer* pGeneral, const SCoverArtCategory& category,
                               const SThumbnailRequest& request, IStream** ppStream) {
  RoRezuVezo::CBinaryReceiver picture;
  pGeneral->GetBytes(category.pszImageKey, &picture);
  if (picture.GetValue().empty()) return S_FALSE;
  return ConvertPicture(picture.GetValue(), request, ppStream);
}

// The local file that a linked picture names: a relative reference is taken
// against the media file's own URI, not against the current folder. The
// link comes from the file, so it is only followed to a local file; anything
// else (another host, another scheme) is refused without being opened.
HRESULT ResolveLinkedPicture(BSTR bstrOriginalUri, const std::wstring& strLink, std::wstring& strPictureUri) {
  if (strLink.empty()) return KV_E_INVALID_URI;
  const std::unique_ptr<CKVFUri> pBase = CKVFUri::CreateFromText(bstrOriginalUri, false);
  if (!pBase) return KV_E_INVALID_URI;
  const std::unique_ptr<CKVFUri> pPicture = CKVFUri::Combine(*pBase, strLink.c_str(), false);
  if (!pPicture) return KV_E_INVALID_URI;
  if (!pPicture->IsFileUrl() || !pPicture->IsLocal() || pPicture->IsUNC()) {
    KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityWarning, KV_LOG_CATEGORY,
                         L"Linked cover art \"%ls\" is not a local file; not opened", strLink.c_str());
    return E_ACCESSDENIED;
  }
  strPictureUri = pPicture->get_Uri();
  return S_OK;
}

// The whole linked picture, read through the stream layer: it opens regular
// files only and refuses a FIFO, a device or a directory at once, without
// waiting for a writer. Pictures longer than the image library reads from
// a file are refused.
HRESULT ReadLinkedPicture(const std::wstring& strPictureUri, std::vector<BYTE>& vecData) {
  HRESULT hr = S_OK;
  CComPtr<IStream> pPictureStream;
  KV_CHECK_CALL(hr, ::KVFCreateStreamOnUri(strPictureUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pPictureStream));
  STATSTG stat{};
  KV_CHECK_CALL(hr, pPictureStream->Stat(&stat, STATFLAG_NONAME));
  if (stat.cbSize.QuadPart > ImageProcess::kMaxImageFileBytes) return E_OUTOFMEMORY;
  vecData.resize(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG cbRead = 0;
  KV_CHECK_CALL(hr, pPictureStream->Read(vecData.data(), static_cast<ULONG>(vecData.size()), &cbRead));
  vecData.resize(cbRead);
  return S_OK;
}

// A picture that the metadata names by URI made into the thumbnail.
HRESULT ExtractLinkedPicture(IPropertyContainer* pGeneral, const SCoverArtCategory& category,
                             const SThumbnailRequest& request, IStream** ppStream) {
  RoRezuVezo::CStringReceiver link;
  pGeneral->GetString(category.pszImageKey, &link);
  std::wstring strPictureUri;
  HRESULT hr = ResolveLinkedPicture(request.bstrOriginalUri, link.GetValue(), strPictureUri);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> vecData;
  hr = ReadLinkedPicture(strPictureUri, vecData);
  if (FAILED(hr)) return hr;
  return ConvertPicture(vecData, request, ppStream);
}

// One category: S_FALSE when it has no usable picture, S_OK with the
// thumbnail and its source, or the failure of its conversion.
HRESULT ExtractCategory(IPropertyContainer* pGeneral, const SCoverArtCategory& category,
                        const SThumbnailRequest& request, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) {
  if (!pGeneral->HasProperty(category.pszCountKey) || pGeneral->GetLong(category.pszCountKey) <= 0) return S_FALSE;
  RoRezuVezo::CStringReceiver mimeType;
  pGeneral->GetString(category.pszMimeTypeKey, &mimeType);
  if (mimeType.GetValue() != RoRezuVezo::kLinkedPictureMimeType) {
    const HRESULT hr = ExtractEmbeddedPicture(pGeneral, category, request, ppStream);
    if (hr == S_OK) *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT;
    return hr;
  }
  const HRESULT hr = ExtractLinkedPicture(pGeneral, category, request, ppStream);
  if (hr == S_OK) *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI;
  return hr;
}

// Reads the file's metadata and tries the categories in order.
HRESULT ExtractFromMetaData(IStream* pFileStream, const SThumbnailRequest& request,
                            KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) {
  HRESULT hr = S_OK;
  RoRezuVezo::CRoRezuVezoHandlerReleaser2 handler;
  if (!handler) return E_POINTER;
  CComPtr<RoRezuVezo::IMetaDataContainer> pMetaData(RoRezuVezo::CMetaDataContainerImpl::Create());
  if (!pMetaData) return E_POINTER;
  KV_CHECK_CALL(hr, handler->ExtractMetaDataFromStream(nullptr, pFileStream, pMetaData));
  CComPtr<IPropertyContainer> pGeneral;
  KV_CHECK_CALL(hr, pMetaData->GetGeneralMetaData(&pGeneral));
  for (const SCoverArtCategory& category : kCoverArtCategories) {
    hr = ExtractCategory(pGeneral, category, request, peSource, ppStream);
    if (hr != S_FALSE) return hr;
  }
  return E_FAIL;
}

}  // namespace

HRESULT CKVThumbnailExtractorNMD::ExtractThumbnail(BSTR bstrOriginalUri, const MetaData::CMediaTypeInfo* pMediaType,
                                                   LONG eThumbSize, double dblQuality, bool bAllowSmallerThumbnails,
                                                   LONG eFormat, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                   IStream** ppStream) {
  KV_PROFILE_SCOPE();
  HRESULT hr = S_OK;
  if (!bstrOriginalUri || !*bstrOriginalUri) {
    hr = KV_E_INVALID_URI;
  } else if (!pMediaType) {
    hr = E_POINTER;
  }
  if (!ppStream) {
    hr = E_POINTER;
  } else {
    *ppStream = nullptr;
  }
  if (!peSource && FAILED(hr)) return hr;
  KV_CHECK_RETVAL(hr, peSource);
  *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  if (FAILED(hr)) return hr;

  try {
    CComPtr<IStream> pFileStream;
    KV_CHECK_CALL(hr, ::KVFCreateStreamOnUri(bstrOriginalUri, KVF_CREATESTREAM_DEFAULT_READABLE, &pFileStream));
    const SThumbnailRequest request{bstrOriginalUri, pMediaType, eThumbSize, dblQuality, bAllowSmallerThumbnails,
                                    eFormat};
    return ExtractFromMetaData(pFileStream, request, peSource, ppStream);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
