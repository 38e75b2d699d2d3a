/*
 * Detects media types for files and URIs. CreateMediaTypeFromUri borrows a metadata handler and
 * opens a read stream on the URI. It seeds the general metadata with the first MIME type guessed
 * from the content and asks the handler for only the container format, stream type and stream
 * format. It then formats the answer as text. GetObjectMediaType instead opens the URI through the
 * data-services factory as a media-type accessor and parses the text that accessor reports.
 * IsSameMimeType compares through the library's MIME dictionary when there is one.
 */
#include "Helper/KVPCMetadataHelper.h"

#include <cwctype>
#include <memory>

#include "Helper/MyUniqueStringContainer.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/DataServices/VUDAUriAccessFactory.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "logger/KVRuntimeLoggerAPI.h"

namespace MetaData {
namespace {

using namespace RoRezuVezo;

constexpr const wchar_t* kCategory = L"KVPCHelper";
constexpr const wchar_t* kContainerPrefix = L"CONTAINER.";

// Empties a VARIANT when the scope ends.
class CVariantClearer {
 public:
  CVariantClearer() { VariantInit(&m_v); }
  ~CVariantClearer() { VariantClear(&m_v); }
  CVariantClearer(const CVariantClearer&) = delete;
  CVariantClearer& operator=(const CVariantClearer&) = delete;
  // Returning the address of the held VARIANT lets the object be passed straight to an
  // out-parameter such as OpenUriAs's; the VARIANT is then cleared once, on destruction.
  VARIANT* operator&() { return &m_v; }
  const VARIANT& Get() const { return m_v; }

 private:
  VARIANT m_v;
};

// An absent key gives pszDefault; a present key gives whatever GetString wrote into the receiver.
std::wstring StringProperty(IPropertyContainer* pContainer, const wchar_t* pszKey, const wchar_t* pszDefault) {
  if (!pContainer->HasProperty(pszKey)) return pszDefault;
  CStringReceiver receiver;
  pContainer->GetString(pszKey, &receiver);
  return receiver.GetValue();
}

// Sets the content's first MIME-type candidate as a hint for the reader.
void SetMimeTypeHint(IStream* pStream, IMimeTypeDictionary* pDictionary, IPropertyContainer* pGeneral) {
  // unique_ptr deletes the container the dictionary returned when this function returns.
  std::unique_ptr<IVoStringContainer> pTypes(pDictionary->GetMimeTypesFromStream(pStream));
  // A null result, an empty list or a null first entry only logs a warning; extraction goes on
  // without the hint.
  if (!pTypes || pTypes->GetCount() == 0 || !pTypes->GetAt(0)) {
    KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityWarning, kCategory,
                         L"Can not determine type of the stream from the contents of the file");
    return;
  }
  pGeneral->SetString(kKeyMimeType, pTypes->GetAt(0));
}

// "CONTAINER.<format>{<type>.<format>,…}" from a filled metadata container.
std::wstring TextualMediaType(IMetaDataContainer* pContainer, IPropertyContainer* pGeneral) {
  // Example: container format "MP3" and one stream with type "AUDIO" and format "MPEG1_L3" give
  // "CONTAINER.MP3{AUDIO.MPEG1_L3}"; a missing container or stream format is written as kUnknown.
  std::wstring strText = kContainerPrefix + StringProperty(pGeneral, kKeyContainerFormat, kUnknown) + L"{";
  LONG lCount = 0;
  pContainer->GetStreamCount(&lCount);
  bool bFirst = true;
  for (LONG i = 0; i < lCount; ++i) {
    CComPtr<IPropertyContainer> pStream;
    // Streams whose metadata can't be fetched or that have no stream type are skipped without
    // leaving an empty entry; bFirst puts commas only between entries actually written.
    if (FAILED(pContainer->GetStreamMetaData(i, &pStream)) || !pStream) continue;
    if (!pStream->HasProperty(kKeyStreamType)) continue;
    if (!bFirst) strText += L",";
    bFirst = false;
    strText += StringProperty(pStream, kKeyStreamType, L"") + L"." + StringProperty(pStream, kKeyStreamFormat, kUnknown);
  }
  return strText + L"}";
}

HRESULT ReadMediaType(const wchar_t* pszUri, IMetaDataHandler* pHandler, std::wstring& strText) {
  CComPtr<IMetaDataContainer> pContainer(CMetaDataContainerImpl::Create());
  if (!pContainer) return E_POINTER;
  CComPtr<IStream> pStream;
  // The stream is opened before the dictionary is fetched; without a dictionary the function
  // returns the open's result and leaves strText as it was.
  HRESULT hr = KVFCreateStreamOnUri(pszUri, KVF_CREATESTREAM_DEFAULT_READABLE, &pStream);
  IMimeTypeDictionary* pDictionary = GetMimeTypeDictionary();
  if (!pDictionary) return hr;
  CComPtr<IPropertyContainer> pGeneral;
  // General metadata is fetched only when the stream opened, so a failed open returns its own
  // error at the next check.
  if (SUCCEEDED(hr)) hr = pContainer->GetGeneralMetaData(&pGeneral);
  if (FAILED(hr)) return hr;
  SetMimeTypeHint(pStream, pDictionary, pGeneral);

  CMyUniqueStringContainer wantedKeys;
  wantedKeys.Add(kKeyContainerFormat);
  wantedKeys.Add(kKeyStreamType);
  wantedKeys.Add(kKeyStreamFormat);
  // These three keys are exactly the ones TextualMediaType reads, so nothing else is extracted.
  hr = pHandler->ExtractMetaDataFromStream(&wantedKeys, pStream, pContainer);
  if (FAILED(hr)) return hr;
  strText = TextualMediaType(pContainer, pGeneral);
  return S_OK;
}

}  // namespace

void CreateMediaTypeFromUri(const wchar_t* pszUri, std::wstring& strText) {
  if (!pszUri) return;
  // Clearing here means each failure path below leaves strText empty, because ReadMediaType
  // assigns it only after extraction succeeds.
  strText.clear();
  CRoRezuVezoHandlerReleaser2 handler;
  if (!handler) return;
  // ReadMediaType's HRESULT is ignored since an empty text already signals failure; any exception
  // is swallowed and the text cleared.
  try {
    ReadMediaType(pszUri, handler.Get(), strText);
  } catch (...) {
    strText.clear();
  }
}

CMediaTypeInfo GetObjectMediaType(const wchar_t* pszUri) {
  CMediaTypeInfo mediaType;
  if (!pszUri) return mediaType;
  CComPtr<IVUDAUriAccessFactory> pFactory;
  if (FAILED(CreateVUDAUriAccessFactory(&pFactory))) return mediaType;
  CVariantClearer accessor;
  if (FAILED(pFactory->OpenUriAs(CComBSTR(pszUri), CComBSTR(VUDA_ACCESSOR_GETOBJECTMEDIATYPE), &accessor)))
    return mediaType;
  const VARIANT& v = accessor.Get();
  // The accessor may come back as VT_UNKNOWN or VT_DISPATCH; any other variant type yields an
  // empty record.
  IUnknown* pObject = v.vt == VT_UNKNOWN ? v.punkVal : v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
  CComPtr<IVUDAMediaTypeAccessor> pMediaTypeAccessor;
  if (!pObject || FAILED(pObject->QueryInterface(IVUDAMediaTypeAccessor::kIID,
                                                 reinterpret_cast<void**>(&pMediaTypeAccessor))))
    return mediaType;
  CComBSTR bstrMediaType;
  // FromString's result is ignored; an unparsable text leaves the record as constructed.
  if (SUCCEEDED(pMediaTypeAccessor->GetObjectMediaType(VUDA_MEDIATYPE_TEXT, &bstrMediaType)))
    mediaType.FromString(bstrMediaType);
  return mediaType;
}

bool IsSameMimeType(const wchar_t* pszFirst, const wchar_t* pszSecond) {
  // With a null or empty side the dictionary is never consulted: null and empty count as equal to
  // each other, and unequal to any non-empty text.
  if (!pszFirst || !*pszFirst || !pszSecond || !*pszSecond)
    return std::wcscmp(pszFirst ? pszFirst : L"", pszSecond ? pszSecond : L"") == 0;
  // Decided once per process: the dictionary, or none.
  static IMimeTypeDictionary* const pDictionary = GetMimeTypeDictionary();
  // Only a positive result from the dictionary counts as a match.
  if (pDictionary) return pDictionary->CompareMimeTypes(pszFirst, pszSecond) > 0;
  // Case is ignored here, so "Audio/MPEG" equals "audio/mpeg".
  return wcscasecmp(pszFirst, pszSecond) == 0;
}

}  // namespace MetaData
