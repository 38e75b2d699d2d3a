/*
 * Answers a metadata request for a stream by first finding its MIME type and then picking one of
 * two paths. The MIME type is the caller's hint, or else a sniff that the probe cache can answer
 * for an unchanged file. Still images are answered here from the image header as a single image
 * stream. Every other kind goes to the media module, except text that names no container, with a
 * request that carries the wanted parts and any cached libavformat probe. On success the MIME type
 * is written back to the general properties, and a changed probe is kept in the cache for the file
 * version.
 */
#include "family/RoRezuVezo/MetaDataHandler.h"

#include <new>
#include <optional>

#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/RoRezuVezo/ContentSniffer.h"
#include "family/RoRezuVezo/FileVersion.h"
#include "family/RoRezuVezo/ImageHeaderReader.h"
#include "family/RoRezuVezo/MediaModule.h"
#include "family/RoRezuVezo/ProbeCache.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "family/RoRezuVezo/StreamHead.h"
#include "platform/com/ComPtr.h"

namespace RoRezuVezo {
namespace {

// Keys that libavformat answers; any other wanted key asks for the tags.
constexpr const wchar_t* kStreamKeys[] = {kKeyContainerFormat, kKeyStreamType, kKeyStreamFormat, kKeyMimeType,
                                          kKeyFrameSize};

// Both parts default to wanted, so a null key list asks for everything.
struct SWanted {
  bool bStreams = true;
  bool bTags = true;
};

// Sorts each wanted key into a part: keys in kStreamKeys set bStreams and any other key sets
// bTags. For example, a list holding only kKeyFrameSize gives {true, false}, while an empty but
// non-null list gives {false, false}.
SWanted WantedParts(const IVoUniqueStringContainer* pWantedKeys) {
  if (!pWantedKeys) return {};
  SWanted wanted{false, false};
  for (ULONG i = 0; i < pWantedKeys->GetCount(); ++i) {
    const wchar_t* pszKey = pWantedKeys->GetAt(i);
    // A null entry is skipped and asks for nothing.
    if (!pszKey) continue;
    bool bStreamKey = false;
    for (const wchar_t* pszStreamKey : kStreamKeys) bStreamKey = bStreamKey || std::wcscmp(pszKey, pszStreamKey) == 0;
    (bStreamKey ? wanted.bStreams : wanted.bTags) = true;
  }
  return wanted;
}

// The MIME type that the caller set as a hint.
std::string HintedMimeType(IPropertyContainer* pGeneral) {
  CStringReceiver hint;
  pGeneral->GetString(kKeyMimeType, &hint);
  std::string strType;
  for (wchar_t ch : hint.GetValue()) {
    // One character outside ASCII discards the whole hint, and the empty result makes Extract
    // sniff the stream instead.
    if (ch > 0x7F) return {};
    strType.push_back(static_cast<char>(ch));
  }
  return strType;
}

}  // namespace

HRESULT CMetaDataHandler::ExtractMetaDataFromStream(const IVoUniqueStringContainer* pWantedKeys, IStream* pStream,
                                                    IMetaDataContainer* pContainer) {
  // Null arguments are rejected before any reading.
  if (!pStream || !pContainer) return E_POINTER;
  // No exception leaves the interface: bad_alloc becomes E_OUTOFMEMORY and anything else becomes
  // E_FAIL.
  try {
    return Extract(pWantedKeys, pStream, pContainer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CMetaDataHandler::Extract(const IVoUniqueStringContainer* pWantedKeys, IStream* pStream,
                                  IMetaDataContainer* pContainer) {
  CComPtr<IPropertyContainer> pGeneral;
  HRESULT hr = pContainer->GetGeneralMetaData(&pGeneral);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> vecHead;
  hr = ReadStreamHead(pStream, CContentSniffer::kHeadSize, vecHead);
  if (FAILED(hr)) return hr;
  // An empty head means there is no content to sniff.
  if (vecHead.empty()) return RRV_E_UNSUPPORTED_FORMAT;

  // What was read from the file before, while it is unchanged.
  CFileVersion version;
  // When the version is unknown, the cache is neither consulted nor fed: SniffStream gets nullptr
  // and no probe is kept.
  const bool bKnownFile = CFileVersion::OfStream(pStream, version);
  CProbeCache& cache = CProbeCache::Instance();
  std::string strMimeType = HintedMimeType(pGeneral);
  // A hinted type skips both the sniff and the cache.
  if (strMimeType.empty()) {
    hr = cache.SniffStream(pStream, vecHead, bKnownFile ? &version : nullptr, strMimeType);
    if (FAILED(hr)) return hr;
  }
  const SContentKind kind = ContentKindFromMimeType(strMimeType, vecHead);
  const SWanted wanted = WantedParts(pWantedKeys);
  // Text that names no container is never audio or video: the media module
  // (libavformat and TagLib) is not loaded for it. libavformat would only
  // take it for a subtitle or a playlist that points at other files.
  if (kind.strContainer.empty() && !kind.IsImage() && CanonicalMimeType(strMimeType).rfind("text/", 0) == 0)
    return RRV_E_UNSUPPORTED_FORMAT;
  if (kind.IsImage()) {
    // For an image only the stream keys are answered here, so when none is wanted the header is
    // not read.
    if (!wanted.bStreams) return S_OK;
    hr = ReadImage(kind, vecHead, pContainer, pGeneral);
  } else {
    // The probe starts as the cached copy, and the module may replace it with what this read
    // found.
    const std::optional<SMediaProbe> known = bKnownFile ? cache.Find(version).probe : std::nullopt;
    std::optional<SMediaProbe> probe = known;
    const SMediaReadRequest request{pStream,      strMimeType.c_str(), kind.strContainer.c_str(), wanted.bStreams,
                                    wanted.bTags, pContainer,          &probe};
    hr = CMediaModule::Read(request);
    // The probe is kept only when the module produced one that differs from the cached probe,
    // which avoids rewriting an unchanged entry.
    if (SUCCEEDED(hr) && bKnownFile && probe && probe != known) cache.KeepMediaProbe(version, *probe);
  }
  // The type is written in the spelling that was hinted or sniffed, not the canonical one.
  if (SUCCEEDED(hr) && !strMimeType.empty()) pGeneral->SetString(kKeyMimeType, WidenAscii(strMimeType).c_str());
  return hr;
}

// Reads the size from the header, then appends one stream after any existing streams, at index
// equal to the current count. The stream gets the image type, the format and the size when it was
// found. A failed header read returns before anything is written, and an "UNKNOWN" image has no
// container name, so no container format is set.
HRESULT CMetaDataHandler::ReadImage(const SContentKind& kind, const std::vector<BYTE>& vecHead,
                                    IMetaDataContainer* pContainer, IPropertyContainer* pGeneral) {
  SDimension dimSize{};
  bool bHasSize = false;
  HRESULT hr = CImageHeaderReader::Read(kind.strImageFormat, vecHead, dimSize, bHasSize);
  if (FAILED(hr)) return hr;
  if (!kind.strContainer.empty()) pGeneral->SetString(kKeyContainerFormat, kind.strContainer.c_str());
  LONG lIndex = 0;
  hr = pContainer->GetStreamCount(&lIndex);
  if (SUCCEEDED(hr)) hr = pContainer->InsertStreamMetaData(lIndex);
  CComPtr<IPropertyContainer> pStreamData;
  if (SUCCEEDED(hr)) hr = pContainer->GetStreamMetaData(lIndex, &pStreamData);
  if (FAILED(hr)) return hr;
  pStreamData->SetString(kKeyStreamType, kStreamImage);
  pStreamData->SetString(kKeyStreamFormat, kind.strImageFormat.c_str());
  if (bHasSize) pStreamData->SetDimension(kKeyFrameSize, &dimSize);
  return S_OK;
}

}  // namespace RoRezuVezo
