#include "KVThumbnailExtractorASF.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <new>
#include <source_location>
#include <vector>

#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/DataServices/KVCFStringList.h"
#include "family/DataServices/VUDAUriAccessFactory.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProfiledScope.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/system/TextConversion.h"
#include "platform/wmf/WMVCore.h"

using namespace KVRuntimeLogger;

namespace {

constexpr LPCWSTR kOwnerType = L"CKVThumbnailExtractorASF";
constexpr LPCWSTR kModuleMember = L"m_hModuleWMVCore";
constexpr LPCWSTR kKeyOriginalUri = L"VUDA.MetaData.OriginalURI";
// The album art the media library writes is a JPEG of some kilobytes; a file
// past this size is not decoded (it would be read into memory whole).
constexpr ULONGLONG kMaxAlbumArtBytes = ULONGLONG{64} << 20;

// A pointer that must not be null: logged like a checked pointer, but the
// result is E_UNEXPECTED.
HRESULT UnexpectedNull(LPCWSTR pszName, const std::source_location& where = std::source_location::current()) {
  LogNullPointer(KV_LOG_CATEGORY, where, false, pszName);
  return E_UNEXPECTED;
}

// The collection id's text as the metadata library reads it; empty when the
// file has none. Failures are logged.
HRESULT ReadCollectionIdText(IStream* pStream, std::wstring& strId) {
  HRESULT hr = S_OK;
  RoRezuVezo::CRoRezuVezoHandlerReleaser2 pMetaDataHandler;
  if (!pMetaDataHandler) return UnexpectedNull(L"pMetaDataHandler");
  CComPtr<RoRezuVezo::IMetaDataContainer> pMetaDataContainer(RoRezuVezo::CMetaDataContainerImpl::Create());
  if (!pMetaDataContainer) return UnexpectedNull(L"pMetaDataContainer");
  const CKVThumbnailExtractorASF::CUniqueStringContainerCollectionId wantedKeys;
  KV_CHECK_CALL(hr, pMetaDataHandler->ExtractMetaDataFromStream(&wantedKeys, pStream, pMetaDataContainer));
  CComPtr<RoRezuVezo::IPropertyContainer> pGeneral;
  KV_CHECK_CALL(hr, pMetaDataContainer->GetGeneralMetaData(&pGeneral));
  RoRezuVezo::CStringReceiver id;
  pGeneral->GetString(RoRezuVezo::kKeyWMCollectionID, &id);
  strId = id.GetValue();
  return S_OK;
}

// The text of a collection id, with or without its braces, as a GUID;
// GUID_NULL for text that is not one.
GUID GuidFromCollectionIdText(const std::wstring& strId) {
  if (strId.empty()) return GUID_NULL;
  const std::wstring strBraced = strId.front() == L'{' ? strId : L"{" + strId + L"}";
  CLSID id = GUID_NULL;
  return SUCCEEDED(CLSIDFromString(strBraced.c_str(), &id)) ? id : GUID_NULL;
}

// "AlbumArt_{<id>}_Large.jpg"; empty without an id.
std::wstring AlbumArtName(const GUID& collectionId) {
  if (collectionId == GUID_NULL) return {};
  wchar_t szId[39] = {};
  StringFromGUID2(collectionId, szId, 39);
  std::wstring strName;
  strName.append(L"AlbumArt_");
  strName.append(szId);
  strName.append(L"_Large.jpg");
  return strName;
}

HRESULT OpenMediaFile(const std::wstring& wstrOriginalUri, CComPtr<IStream>& pStream) {
  HRESULT hr = S_OK;
  KV_CHECK_CALL(hr, ::KVFCreateStreamOnUri(wstrOriginalUri.c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream));
  return S_OK;
}

// The object-metadata accessor that the variant holds; E_FAIL for anything
// but an object that has it.
HRESULT QueryObjectMetaDataAccessor(const VARIANT& v, IVUDAObjectMetaDataAccessor** ppAccessor) {
  IUnknown* pObject = v.vt == VT_UNKNOWN ? v.punkVal : v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
  if (!pObject) return E_FAIL;
  const HRESULT hr = pObject->QueryInterface(IID_IVUDAObjectMetaDataAccessor, reinterpret_cast<void**>(ppAccessor));
  return SUCCEEDED(hr) && *ppAccessor ? S_OK : E_FAIL;
}

// The object-metadata accessor of a URI that the data services serve.
HRESULT OpenObjectMetaDataAccessor(const std::wstring& wstrOriginalUri,
                                   CComPtr<IVUDAObjectMetaDataAccessor>& pObjectMetaDataAccessor) {
  HRESULT hr = S_OK;
  CComPtr<IVUDAUriAccessFactory> pUriAccessFactory;
  KV_CHECK_CALL(hr, CreateVUDAUriAccessFactory(&pUriAccessFactory));
  VARIANT v;
  VariantInit(&v);
  // Cleared on every way out; clearing an empty variant does nothing.
  const std::unique_ptr<VARIANT, HRESULT (*)(VARIANT*)> clearOnExit(&v, VariantClear);
  KV_CHECK_CALL(hr, pUriAccessFactory->OpenUriAs(CComBSTR(wstrOriginalUri.c_str()),
                                                 CComBSTR(VUDA_ACCESSOR_GETOBJECTMETADATA), &v));
  KV_CHECK_EXPR(hr, QueryObjectMetaDataAccessor(v, &pObjectMetaDataAccessor));
  KV_CHECK_CALL(hr, VariantClear(&v));
  return S_OK;
}

// The original URI of a media-library object, from the data services. pUri
// is replaced only when they name one.
HRESULT AskOriginalUri(const std::wstring& wstrOriginalUri, std::unique_ptr<CKVFUri>& pUri) {
  HRESULT hr = S_OK;
  CComPtr<IVUDAObjectMetaDataAccessor> pObjectMetaDataAccessor;
  KV_CHECK_EXPR(hr, OpenObjectMetaDataAccessor(wstrOriginalUri, pObjectMetaDataAccessor));
  CComPtr<IKVCFStringList> pStringList;
  KV_CHECK_CALL(hr, CreateKVCFStringList(&pStringList));
  KV_CHECK_CALL(hr, pStringList->Add(kKeyOriginalUri));
  CComPtr<IKVCFConstStringList> pConstStringList;
  KV_CHECK_CALL(hr, pStringList->GetConstAccessor(&pConstStringList));
  CComPtr<IVUDAObjectMetaData> pMetaData;
  KV_CHECK_CALL(hr, pObjectMetaDataAccessor->GetObjectMetaData(GetMetaDataExtractFromObjectIfNotCached,
                                                               pConstStringList, &pMetaData));
  if (!pMetaData) {
    LogNullPointer(KV_LOG_CATEGORY, std::source_location::current(), false, L"pMetaData");
    return E_FAIL;
  }
  CComPtr<IVUDAPropertyContainer> pGeneral;
  KV_CHECK_CALL(hr, pMetaData->GetGeneralMetaData(&pGeneral));
  if (!pGeneral) return S_OK;
  CComBSTR bstrOriginalUri;
  KV_CHECK_CALL(hr, pGeneral->GetString(kKeyOriginalUri, &bstrOriginalUri));
  pUri = CKVFUri::CreateFromText(bstrOriginalUri.ToWString().c_str(), false);
  return S_OK;
}

// Whether the local file exists (of any kind: what is not a regular file is
// refused when it is opened, without waiting on it).
bool LocalFileExists(const std::wstring& strPath) {
  std::error_code error;
  return !strPath.empty() && std::filesystem::exists(Utf8FromWide(strPath), error);
}

// A stream on the album-art file.
HRESULT OpenAlbumArt(const CKVFUri& albumArt, CComPtr<IStream>& pStream) {
  HRESULT hr = S_OK;
  KV_CHECK_CALL(hr,
                ::KVFCreateStreamOnUri(albumArt.get_LocalPath().c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &pStream));
  STATSTG stat{};
  KV_CHECK_CALL(hr, pStream->Stat(&stat, STATFLAG_NONAME));
  if (stat.cbSize.QuadPart > kMaxAlbumArtBytes) return E_OUTOFMEMORY;
  return S_OK;
}

// The picture itself for eThumbSize <= 0, else its thumbnail whose longer
// side is eThumbSize (smaller pictures are enlarged). Empty or failed
// pictures are refused by the caller through their status.
KVPicturePtr MakeThumbnail(const KVPicturePtr& pImage, LONG eThumbSize) {
  if (eThumbSize <= 0) return pImage;
  const ULONGLONG ullWidth = pImage->GetWidth();
  const ULONGLONG ullHeight = pImage->GetHeight();
  const ULONGLONG ullLonger = std::max<ULONGLONG>(std::max(ullWidth, ullHeight), 1);
  const auto ullSize = static_cast<ULONGLONG>(eThumbSize);
  return KVPicturePtr(pImage->GetThumbnailImage(static_cast<UINT>(ullWidth * ullSize / ullLonger),
                                                static_cast<UINT>(ullHeight * ullSize / ullLonger)));
}

}  // namespace

const wchar_t* CKVThumbnailExtractorASF::CUniqueStringContainerCollectionId::GetAt(ULONG nIndex) const {
  return nIndex == 0 ? RoRezuVezo::kKeyWMCollectionID : nullptr;
}

bool CKVThumbnailExtractorASF::CUniqueStringContainerCollectionId::Contains(const wchar_t* pszValue) const {
  return pszValue && std::wcscmp(pszValue, RoRezuVezo::kKeyWMCollectionID) == 0;
}

CKVThumbnailExtractorASF::CTracedModuleHandle::CTracedModuleHandle(void* hModule, const void* pOwner)
    : m_hModule(hModule), m_pOwner(pOwner) {
  Report(true);
}

CKVThumbnailExtractorASF::CTracedModuleHandle::~CTracedModuleHandle() { Report(false); }

CKVThumbnailExtractorASF::CTracedModuleHandle& CKVThumbnailExtractorASF::CTracedModuleHandle::operator=(void* hModule) {
  if (hModule == m_hModule) return *this;
  m_hModule = hModule;
  Report(true);
  return *this;
}

// The value as the platform prints a pointer: all its hexadecimal digits.
void CKVThumbnailExtractorASF::CTracedModuleHandle::Report(bool bAlive) const noexcept {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  try {
    const std::wstring strValue =
        m_hModule ? Format(L"0x%0*llX", static_cast<int>(2 * sizeof(void*)),
                           static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_hModule)))
                  : std::wstring(L"<null>");
    pLogger->LogEvent(LogSeverityInfo, KV_LOG_CATEGORY, static_cast<DWORD>(::getpid()), static_cast<DWORD>(::gettid()),
                      kOwnerType, static_cast<LONGLONG>(reinterpret_cast<std::intptr_t>(m_pOwner)), kModuleMember,
                      strValue.c_str(), bAlive);
  } catch (...) {
    // A record that cannot be made is dropped.
  }
}

CKVThumbnailExtractorASF::CKVThumbnailExtractorASF() : m_hModuleWMVCore(LoadWMVCoreLibrary(), this) {}

CKVThumbnailExtractorASF::~CKVThumbnailExtractorASF() {
  if (void* hModule = m_hModuleWMVCore.Get()) {
    FreeWMVCoreLibrary(hModule);
    m_hModuleWMVCore = nullptr;
  }
}

GUID CKVThumbnailExtractorASF::ExtractCollectionIdFromStream(IStream* pStream) {
  if (!pStream) return GUID_NULL;
  try {
    return m_hModuleWMVCore.Get() ? CollectionIdFromWMVCore(pStream) : CollectionIdFromRoRezuVezo(pStream);
  } catch (...) {
    return GUID_NULL;
  }
}

// Each step runs only while the ones before it succeeded; only a GUID of 16
// bytes is an id.
GUID CKVThumbnailExtractorASF::CollectionIdFromWMVCore(IStream* pStream) {
  CComPtr<IWMSyncReader> pSyncReader;
  if (FAILED(WMCreateSyncReader(nullptr, 0, &pSyncReader)) || !pSyncReader) return GUID_NULL;
  if (FAILED(pSyncReader->OpenStream(pStream))) return GUID_NULL;
  CComPtr<IWMHeaderInfo3> pHeaderInfo;
  if (FAILED(pSyncReader.QueryInterface(&pHeaderInfo)) || !pHeaderInfo) return GUID_NULL;
  WORD wCount = 0;
  if (FAILED(pHeaderInfo->GetAttributeIndices(0, g_wszWMWMCollectionID, nullptr, nullptr, &wCount)) || wCount == 0)
    return GUID_NULL;
  std::vector<WORD> vecIndices(wCount, 0);
  if (FAILED(pHeaderInfo->GetAttributeIndices(0, g_wszWMWMCollectionID, nullptr, vecIndices.data(), &wCount)) ||
      wCount == 0)
    return GUID_NULL;
  WORD wNameLen = 0;
  WMT_ATTR_DATATYPE eType = WMT_TYPE_DWORD;
  DWORD dwLength = 0;
  if (FAILED(pHeaderInfo->GetAttributeByIndexEx(0, vecIndices[0], nullptr, &wNameLen, &eType, nullptr, nullptr,
                                                &dwLength)))
    return GUID_NULL;
  if (eType != WMT_TYPE_GUID || dwLength != sizeof(GUID)) return GUID_NULL;
  GUID collectionId = GUID_NULL;
  if (FAILED(pHeaderInfo->GetAttributeByIndexEx(0, vecIndices[0], nullptr, &wNameLen, &eType, nullptr,
                                                reinterpret_cast<BYTE*>(&collectionId), &dwLength)))
    return GUID_NULL;
  return collectionId;
}

GUID CKVThumbnailExtractorASF::CollectionIdFromRoRezuVezo(IStream* pStream) {
  Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Using RoRezuVezo instead of WMFSDK to extract the collection ID");
  std::wstring strId;
  ReadCollectionIdText(pStream, strId);
  return GuidFromCollectionIdText(strId);
}

KVExtractStatus CKVThumbnailExtractorASF::ExtractThumbnail(const std::wstring& wstrOriginalUri,
                                                           const MetaData::CMediaTypeInfo&, LONG eThumbSize,
                                                           KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                           KVPicturePtr& picture) {
  KV_PROFILE_SCOPE();
  if (!m_gdiplus.IsInitialized()) return KVExtractStatusFailed;
  try {
    GUID collectionId = GUID_NULL;
    {
      CComPtr<IStream> pStream;
      if (SUCCEEDED(OpenMediaFile(wstrOriginalUri, pStream))) collectionId = ExtractCollectionIdFromStream(pStream);
    }
    return LoadAlbumArt(wstrOriginalUri, collectionId, eThumbSize, peSource, picture);
  } catch (...) {
    // Out of memory, the one exception of these steps.
    return KVExtractStatusFailed;
  }
}

// The album art named after the collection id, in the folder of the media
// file (for a media-library object: of its original file).
KVExtractStatus CKVThumbnailExtractorASF::LoadAlbumArt(const std::wstring& wstrOriginalUri, const GUID& collectionId,
                                                       LONG eThumbSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                       KVPicturePtr& picture) {
  const std::wstring strName = AlbumArtName(collectionId);
  std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(wstrOriginalUri.c_str(), false);
  if (!pUri || !pUri->IsFileUrl() || pUri->get_LocalPath().empty()) AskOriginalUri(wstrOriginalUri, pUri);
  if (!pUri || !pUri->IsFileUrl() || strName.empty()) return KVExtractStatusFailed;
  const std::unique_ptr<CKVFUri> pAlbumArt = CKVFUri::Combine(*pUri, strName.c_str(), false);
  if (!pAlbumArt || !pAlbumArt->IsFileUrl() || !LocalFileExists(pAlbumArt->get_LocalPath()))
    return KVExtractStatusFailed;
  CComPtr<IStream> pStream;
  if (FAILED(OpenAlbumArt(*pAlbumArt, pStream))) return KVExtractStatusFailed;
  const KVPicturePtr pImage = GDIPlusHelper::LoadPictureFromStream(pStream);
  if (!pImage || pImage->GetLastStatus() != Gdiplus::Ok) return KVExtractStatusFailed;
  const KVPicturePtr pThumbnail = MakeThumbnail(pImage, eThumbSize);
  if (!pThumbnail || pThumbnail->GetLastStatus() != Gdiplus::Ok) return KVExtractStatusFailed;
  picture = pThumbnail;
  if (peSource) *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI;
  return KVExtractStatusSucceeded;
}
