/*
 * Chooses and opens the source, splitter and video decoders of a graph. AddSourceFilterToGraph
 * walks a media type's candidates from the filter tables, and TrySource adds, opens and finishes
 * each source. A source's after-open routine may call AddSplitter through AddSplitterAfterOpen,
 * and a splitter's after-connect routine may add a DV splitter. DecodeVideo turns a video pin into
 * a decoded one, either through the source builder wrapper or through a chain of known decoders
 * with a last automatic attempt. The Config functions set decoder options from flag bits, mostly
 * logging failures as warnings rather than failing.
 */
#include "Helper/DirectShowHelperTarnDigital.h"

#include <memory>

#include "Helper/DirectShowFilterTable.h"
#include "Helper/MediaTypeInfo.h"
#include "Toolkit/KVFoundation/KVFUri.h"
#include "logger/KVCheckedSteps.h"
#include "logger/KVProfiledScope.h"
#include "platform/dshow/MediaType.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace DirectShowHelper {
namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityError;
using KVRuntimeLogger::LogSeverityInfo;
using KVRuntimeLogger::LogSeverityWarning;

// Same fallback as AddFilterByCLSID, so log names match the graph's log lines.
std::wstring DescriptorName(const wchar_t* pszName, REFCLSID clsid) { return pszName ? pszName : GuidToString(clsid); }

// The local file a path or file URI names.
std::wstring LocalPath(LPCWSTR pszPath) {
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(pszPath, false);
  // Text that does not yield a file URI with a local path is returned as given, so plain paths
  // pass through unchanged.
  if (pUri && pUri->IsFileUrl() && !pUri->get_LocalPath().empty()) return pUri->get_LocalPath();
  return pszPath;
}

// The key the tables are read with: the container format of the media type.
std::wstring MediaTypeKey(LPCWSTR pszMediaType) {
  MetaData::CMediaTypeInfo mediaType;
  mediaType.FromString(pszMediaType);
  // This container key drives FilterCandidates, the media type handed to the source and the
  // after-open routine.
  return mediaType.GetContainerFormat();
}

HRESULT AddSourceCandidate(IGraphBuilder* pGraph, const SSourceFilterDescriptor& source, IBaseFilter** ppSource) {
  KV_PROFILE_SCOPE(L"Adding Source Filter");
  // A descriptor without a class id needs a create routine. Without one, E_NOTIMPL makes the
  // caller move to the next candidate.
  if (source.clsid == GUID_NULL) return source.pfnCreate ? source.pfnCreate(pGraph, ppSource) : E_NOTIMPL;
  return AddFilterByCLSID(pGraph, source.clsid, source.pszName, ppSource);
}

HRESULT OpenSourceStream(IBaseFilter* pSplitter, IStream* pStream, const AM_MEDIA_TYPE* pMediaType) {
  KV_PROFILE_SCOPE(L"Opening Source Stream");
  HRESULT hr = S_OK;
  CComPtr<ITarnIStreamFileSource> pTarnIStreamFileSource;
  // Fails when the source lacks the family's stream-source interface.
  KV_CHECK_CALL(hr, CComPtr<IBaseFilter>(pSplitter).QueryInterface(&pTarnIStreamFileSource));
  KV_CHECK_CALL(hr, pTarnIStreamFileSource->OpenStream(pStream, pMediaType));
  return hr;
}

HRESULT OpenSourceUri(IBaseFilter* pSplitter, const std::wstring& sPath, const AM_MEDIA_TYPE* pMediaType) {
  KV_PROFILE_SCOPE(L"Opening Source URI");
  HRESULT hr = S_OK;
  CComPtr<IFileSourceFilter> pFileSourceFilter;
  KV_CHECK_CALL(hr, CComPtr<IBaseFilter>(pSplitter).QueryInterface(&pFileSourceFilter));
  // Load gets the local path, so a file URI has already been reduced to a path.
  KV_CHECK_CALL(hr, pFileSourceFilter->Load(sPath.c_str(), pMediaType));
  return hr;
}

// One source candidate: added, opened, and what it needs behind it.
HRESULT TrySource(IGraphBuilder* pGraph, const SSourceFilterDescriptor& source, IStream* pStream, LPCWSTR pszPath,
                  const std::wstring& strKey, IVoConfigurationCallbacks* pCallback, CComPtr<IBaseFilter>& pSource,
                  IBaseFilter** ppStreamsFilter) {
  // pSource is the caller's, so it holds the added filter even when a later step fails, and the
  // caller can remove it.
  HRESULT hr = AddSourceCandidate(pGraph, source, &pSource);
  if (FAILED(hr)) return hr;
  if (source.pfnAfterAdd) {
    hr = source.pfnAfterAdd(pGraph, pSource);
    if (FAILED(hr)) return hr;
  }
  CMediaType mt;
  // With no media type for the key, null is passed and the source is left to work out the type.
  const AM_MEDIA_TYPE* pMediaType = GetAMMediaTypeFromMediaType(strKey, mt) ? &mt : nullptr;
  // The stream is used only by descriptors that open streams. Otherwise the path is used. Example:
  // a stream with no path, given to a path-only source, yields E_INVALIDARG.
  if (pStream && source.bOpensStreams)
    hr = OpenSourceStream(pSource, pStream, pMediaType);
  else if (pszPath)
    hr = OpenSourceUri(pSource, LocalPath(pszPath), pMediaType);
  else
    hr = E_INVALIDARG;
  if (FAILED(hr)) return hr;
  // The callback hears of the source only once it has opened.
  if (pCallback) pCallback->AfterFilterAdded(source.clsid, pSource);
  // Without an after-open routine, the source itself carries the streams.
  if (!source.pfnAfterOpen) return pSource.CopyTo(ppStreamsFilter);
  CComPtr<IBaseFilter> pStreamsFilter;
  hr = source.pfnAfterOpen(pGraph, pSource, strKey, pCallback, &pStreamsFilter);
  // An after-open failure is fatal only when the descriptor says so. Otherwise, and also when the
  // routine gives no filter, the source is handed out.
  if (FAILED(hr) && source.bAfterOpenFailureFails) return hr;
  return (pStreamsFilter ? pStreamsFilter : pSource).CopyTo(ppStreamsFilter);
}

HRESULT TrySplitter(IGraphBuilder* pGraph, IBaseFilter* pSource, const SSplitterFilterDescriptor& splitter,
                    CComPtr<IBaseFilter>& pSplitter) {
  HRESULT hr = S_OK;
  {
    KV_PROFILE_SCOPE(L"Adding Splitter Filter");
    // The scope limits this profile entry to the add.
    hr = AddFilterByCLSID(pGraph, splitter.clsid, splitter.pszName, &pSplitter);
  }
  if (FAILED(hr)) return hr;
  KV_PROFILE_SCOPE(L"Connecting Splitter Filter's input pin");
  CComPtr<IPin> pSourcePin;
  // The source's first output pin of any type feeds the splitter's first input pin.
  hr = GetPin(pSource, PINDIR_OUTPUT, GUID_NULL, &pSourcePin);
  return FAILED(hr) ? hr : ConnectFilter(pGraph, pSourcePin, pSplitter);
}

// Adds the filter and connects pSourcePin to it; a filter that cannot be
// connected is removed again.
HRESULT AddAndConnect(IGraphBuilder* pGraph, IPin* pSourcePin, REFCLSID clsid, LPCWSTR pszName,
                      CComPtr<IBaseFilter>& pFilter) {
  HRESULT hr = AddFilterByCLSID(pGraph, clsid, pszName, &pFilter);
  if (FAILED(hr)) return hr;
  hr = ConnectFilter(pGraph, pSourcePin, pFilter);
  if (FAILED(hr)) {
    // Removed so a failed candidate leaves nothing in the graph. The release makes the caller see
    // null.
    pGraph->RemoveFilter(pFilter);
    pFilter.Release();
  }
  return hr;
}

// The automatic attempt: the graph manager inserts whatever decoders it
// needs between the source pin and a filter that takes decoded video. The
// family's media detection filter has no counterpart here; the family's
// colour converter, which takes any decoded video, stands in for it.
HRESULT DecodeAutomatically(IGraphBuilder* pGraph, IPin* pSourcePin, CComPtr<IPin>& pDecodedPin) {
  KV_PROFILE_SCOPE(L"decoding video pin using automatic graphbuilding");
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pMediaDetect;
  // The converter is only a probe. Connect, unlike ConnectDirect, lets the graph manager insert
  // decoders between the pins.
  KV_CHECK_CALL(hr, AddFilterByCLSID(pGraph, CLSID_TarnColorspaceConverter, L"Tarn Media Detect", &pMediaDetect));
  CComPtr<IPin> pDetectInPin;
  hr = GetPin(pMediaDetect, PINDIR_INPUT, GUID_NULL, &pDetectInPin);
  if (SUCCEEDED(hr)) hr = pGraph->Connect(pSourcePin, pDetectInPin);
  // The pin feeding the converter is the output of the last filter the graph manager put in, which
  // is the decoded video.
  if (SUCCEEDED(hr)) hr = pDetectInPin->ConnectedTo(&pDecodedPin);
  // The probe is removed whatever happened, which leaves that decoded pin free for the caller.
  pGraph->RemoveFilter(pMediaDetect);
  return hr;
}

// The chain of known decoders, then the automatic attempt.
HRESULT DecodeWithChain(IGraphBuilder* pGraph, LONG eFlags, IPin* pSourcePin, IPin* pSecondInputPin,
                        CComPtr<IPin>& pDecodedPin, CComPtr<IBaseFilter>& pDecoder) {
  // The family's decoder comes first. If it cannot connect or has no output pin, it is removed and
  // reset, so the fallbacks start from an empty pDecoder.
  HRESULT hr = AddTarnVideoDecoder(pGraph, eFlags, &pDecoder);
  if (SUCCEEDED(hr)) {
    hr = ConnectFilter(pGraph, pSourcePin, pDecoder);
    if (SUCCEEDED(hr)) hr = GetPin(pDecoder, PINDIR_OUTPUT, GUID_NULL, &pDecodedPin);
    if (FAILED(hr)) {
      pGraph->RemoveFilter(pDecoder);
      pDecoder.Release();
    }
  }
  if (FAILED(hr)) {
    Log(LogSeverityError, KV_LOG_CATEGORY, L"Cannot decode video pin with DaDadaz");
  } else if (pSecondInputPin) {
    CComPtr<IPin> pDecoderSecondIn;
    if (SUCCEEDED(GetPinByIndex(pDecoder, PINDIR_INPUT, 1, &pDecoderSecondIn)))
      pGraph->ConnectDirect(pSecondInputPin, pDecoderSecondIn, nullptr);
  }
  // Each fallback runs only when its flag is set and everything before it failed. A failed
  // fallback leaves pDecoder null.
  if (FAILED(hr) && (eFlags & ETDV_TryQuicktimeDecoder)) {
    hr = AddAndConnect(pGraph, pSourcePin, CLSID_TarnQuicktimeVideoDecoder, L"Tarn Quicktime Video Decoder", pDecoder);
    if (FAILED(hr) && !pDecoder)
      Log(LogSeverityWarning, KV_LOG_CATEGORY,
          L"Tarn Quicktime Video Decoder could not be loaded, maybe Quicktime is not installed.");
  }
  if (FAILED(hr) && (eFlags & ETDV_TryAviDecompressor))
    hr = AddAndConnect(pGraph, pSourcePin, CLSID_AVIDec, L"AVI Decompressor", pDecoder);
  if (FAILED(hr) && (eFlags & ETDV_TryColorspaceConverter))
    hr = AddAndConnect(pGraph, pSourcePin, CLSID_TarnColorspaceConverter, L"Tarn Colorspace Converter", pDecoder);
  // Fallback decoders leave pDecodedPin empty, so the first output pin of whichever one connected
  // is taken.
  if (SUCCEEDED(hr) && !pDecodedPin) hr = GetPin(pDecoder, PINDIR_OUTPUT, GUID_NULL, &pDecodedPin);
  // The automatic attempt is the last resort unless the flags forbid it.
  if (FAILED(hr) && !(eFlags & ETDV_NoAutomaticDecoding)) {
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"None of the known decoder filter worked. Trying automatic video decoding.");
    hr = DecodeAutomatically(pGraph, pSourcePin, pDecodedPin);
  }
  return hr;
}

HRESULT DecodeWithSourceBuilder(IGraphBuilder* pGraph, LONG eFlags, IPin* pSourcePin, IPin** ppDecodedPin,
                                IPin** ppLine21Pin) {
  HRESULT hr = S_OK;
  // The single source pin is wrapped as an enumerator, which is what the builder's Decode takes.
  PinList listSourceVideoPins{CComPtr<IPin>(pSourcePin)};
  CComPtr<IEnumPins> pEnumPins;
  KV_CHECK_CALL(hr, DirectShowHelper::CDSSrcBuilderWrapper::PinListToEnumPins(listSourceVideoPins, &pEnumPins));
  CDSSrcBuilderWrapper SrcBuilder(pGraph, nullptr);
  PinList listDecodedVideoPins, listDecodedAudioPins;
  KV_CHECK_CALL(hr, SrcBuilder.Decode(pEnumPins, eFlags, 0, listDecodedVideoPins, listDecodedAudioPins));
  // Anything other than one or two decoded video pins is treated as failure.
  KV_CHECK_CONDITION(hr, (listDecodedVideoPins.size() == 1) || (listDecodedVideoPins.size() == 2));
  if (listDecodedVideoPins.size() == 2 && ppLine21Pin) {
    KV_CHECK_CALL(hr, listDecodedVideoPins.back().CopyTo(ppLine21Pin));
  }
  return listDecodedVideoPins.front().CopyTo(ppDecodedPin);
}

// The major type of the pin's connection, else of the first type it offers.
GUID MajorType(IPin* pPin) {
  AM_MEDIA_TYPE mt{};
  // ConnectionMediaType fails on an unconnected pin, which then falls back to its first offered
  // type.
  if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
    const GUID major = mt.majortype;
    FreeMediaType(mt);
    return major;
  }
  CComPtr<IEnumMediaTypes> pEnum;
  AM_MEDIA_TYPE* pmt = nullptr;
  // GUID_NULL when the pin offers no type at all.
  if (FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum || pEnum->Next(1, &pmt, nullptr) != S_OK) return GUID_NULL;
  const GUID major = pmt->majortype;
  DeleteMediaType(pmt);
  return major;
}

}  // namespace

HRESULT AddSplitterAfterOpen(IGraphBuilder* pGraph, IBaseFilter* pSource, const std::wstring& strKey,
                             IVoConfigurationCallbacks* pCallback, IBaseFilter** ppStreamsFilter) {
  // The splitter it adds becomes the filter that carries the streams.
  return AddSplitter(pGraph, pSource, strKey, pCallback, ppStreamsFilter);
}

void AddDVSplitterForInterleaved(IGraphBuilder* pGraph, IBaseFilter* pSplitter, IVoConfigurationCallbacks* pCallback) {
  CComPtr<IPin> pInterleavedPin;
  // Nothing happens unless the splitter has an interleaved output.
  if (FAILED(GetPin(pSplitter, PINDIR_OUTPUT, MEDIATYPE_Interleaved, &pInterleavedPin))) return;
  // The callback can veto the DV splitter by failing.
  if (pCallback && FAILED(pCallback->BeforeFilterAdded(CLSID_TarnDVSplitter))) return;
  CComPtr<IBaseFilter> pDVSplitter;
  if (FAILED(AddFilterByCLSID(pGraph, CLSID_TarnDVSplitter, L"Tarn DV Splitter", &pDVSplitter))) return;
  if (pCallback) pCallback->AfterFilterAdded(CLSID_TarnDVSplitter, pDVSplitter);
  // The callback has already been told of the filter when it is removed for not connecting.
  if (FAILED(ConnectFilter(pGraph, pInterleavedPin, pDVSplitter))) pGraph->RemoveFilter(pDVSplitter);
}

HRESULT CreateMultipleAudioSource(IGraphBuilder* pGraph, IBaseFilter** ppFilter) {
  return AddFilterByCLSID(pGraph, CLSID_TarnMultipleAudioSource, L"Tarn Multiple Audio Source", ppFilter);
}

HRESULT AddSourceFilterToGraph(IGraphBuilder* pGraph, IStream* pStream, LPCWSTR pszPath, LPCWSTR pszMediaType,
                               IVoConfigurationCallbacks* pCallback, IBaseFilter** ppSourceFilter) {
  if (!pGraph || !ppSourceFilter) return E_POINTER;
  *ppSourceFilter = nullptr;
  // At least one of stream and path is needed.
  if (!pStream && !pszPath) return E_INVALIDARG;
  const std::wstring strKey = MediaTypeKey(pszMediaType);
  if (pszPath) Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Path to File: %ls", LocalPath(pszPath).c_str());
  // Returned when no candidate is a source.
  HRESULT hr = VFW_E_UNKNOWN_FILE_TYPE;
  for (const CLSID& clsid : FilterCandidates(strKey)) {
    const SSourceFilterDescriptor* pSource = FindSourceDescriptor(clsid);
    if (!pSource) continue;  // a splitter, tried behind its source
    const std::wstring strName = DescriptorName(pSource->pszName, clsid);
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Trying source filter: %ls", strName.c_str());
    CComPtr<IBaseFilter> pFilter;
    // TrySource writes ppSourceFilter only on success.
    hr = TrySource(pGraph, *pSource, pStream, pszPath, strKey, pCallback, pFilter, ppSourceFilter);
    if (SUCCEEDED(hr)) {
      Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Using filter: %ls", strName.c_str());
      return hr;
    }
    // The failed candidate is removed before the next one is tried.
    if (pFilter) pGraph->RemoveFilter(pFilter);
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Failed to use filter: %ls", strName.c_str());
  }
  // The last candidate's failure, or the unknown-file-type result when none was a source.
  return hr;
}

HRESULT AddSplitter(IGraphBuilder* pGraph, IBaseFilter* pSource, const std::wstring& strKey,
                    IVoConfigurationCallbacks* pCallback, IBaseFilter** ppSplitter) {
  if (!pGraph || !pSource || !ppSplitter) return E_POINTER;
  *ppSplitter = nullptr;
  // Returned when no candidate is a splitter.
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  for (const CLSID& clsid : FilterCandidates(strKey)) {
    const SSplitterFilterDescriptor* pDescriptor = FindSplitterDescriptor(clsid);
    if (!pDescriptor) continue;
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Trying splitter filter: %ls", pDescriptor->pszName);
    CComPtr<IBaseFilter> pSplitter;
    hr = TrySplitter(pGraph, pSource, *pDescriptor, pSplitter);
    if (FAILED(hr)) {
      if (pSplitter) pGraph->RemoveFilter(pSplitter);
      Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Failed to use filter: %ls", pDescriptor->pszName);
      continue;
    }
    // The after-connect routine's effects are optional, and it returns nothing to check.
    if (pDescriptor->pfnAfterConnect) pDescriptor->pfnAfterConnect(pGraph, pSplitter, pCallback);
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Using filter: %ls", pDescriptor->pszName);
    return pSplitter.CopyTo(ppSplitter);
  }
  return hr;
}

HRESULT DecodeVideo(IGraphBuilder* pGraph, LONG eFlags, IPin* pSourcePin, IPin* pSecondInputPin, IPin** ppDecodedPin,
                    IPin** ppLine21Pin) {
  if (!pGraph || !pSourcePin || !ppDecodedPin) return E_POINTER;
  *ppDecodedPin = nullptr;
  if (ppLine21Pin) *ppLine21Pin = nullptr;
  // Without ETDV_ManualChain the source builder does the work, and pSecondInputPin is not used.
  if (!(eFlags & ETDV_ManualChain)) return DecodeWithSourceBuilder(pGraph, eFlags, pSourcePin, ppDecodedPin, ppLine21Pin);
  CComPtr<IPin> pDecodedPin;
  CComPtr<IBaseFilter> pDecoder;
  const HRESULT hr = DecodeWithChain(pGraph, eFlags, pSourcePin, pSecondInputPin, pDecodedPin, pDecoder);
  if (FAILED(hr)) return hr;
  if (ppLine21Pin && pDecoder) GetPin(pDecoder, PINDIR_OUTPUT, MEDIATYPE_AUXLine21Data, ppLine21Pin);
  return pDecodedPin.CopyTo(ppDecodedPin);
}

HRESULT EnumPinsToPinList(IEnumPins* pEnumPins, PinList& listPins) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pEnumPins);
  // Reset makes the walk start from the first pin. The list is appended to, not cleared.
  KV_CHECK_CALL(hr, pEnumPins->Reset());
  IPin* pPin = nullptr;
  while (pEnumPins->Next(1, &pPin, nullptr) == S_OK) {
    CComPtr<IPin> holder;
    holder.Attach(pPin);
    listPins.push_back(holder);
  }
  return hr;
}

HRESULT GetVideoAndAudioPins(const PinList& listPins, PinList& listVideoPins, PinList& listAudioPins) {
  for (const CComPtr<IPin>& pPin : listPins) {
    const GUID major = MajorType(pPin);
    // A pin of neither major type, including one giving GUID_NULL, goes into no list.
    if (major == MEDIATYPE_Video) listVideoPins.push_back(pPin);
    if (major == MEDIATYPE_Audio) listAudioPins.push_back(pPin);
  }
  return S_OK;
}

HRESULT AddTarnVideoDecoder(IGraphBuilder* pGraph, LONG eFlags, IBaseFilter** ppVideoDecoder) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pGraph);
  KV_CHECK_RETVAL(hr, ppVideoDecoder);
  *ppVideoDecoder = nullptr;
  // The global atom that asked for the old decoder first has no counterpart
  // here: the new decoder is always tried first.
  const GUID guidFirstDecoder = CLSID_TarnVideoDecoder;
  const GUID guidSecondDecoder = CLSID_TarnVideoDecoderOld;
  CComPtr<IBaseFilter> pVideoDecoder;
  // The older decoder is tried only when the first cannot be added, under the same name.
  hr = DirectShowHelper::AddFilterByCLSID(pGraph, guidFirstDecoder, L"Tarn Video Decoder", &pVideoDecoder);
  if (FAILED(hr)) {
    KV_CHECK_CALL(hr, DirectShowHelper::AddFilterByCLSID(pGraph, guidSecondDecoder, L"Tarn Video Decoder", &pVideoDecoder));
  }
  // Whichever decoder was added gets configured from the same flags.
  KV_CHECK_CALL(hr, ConfigTarnVideoDecoder(pVideoDecoder, eFlags));
  return pVideoDecoder.CopyTo(ppVideoDecoder);
}

HRESULT ConfigTarnVideoDecoder(IBaseFilter* pFilter, LONG eFlags) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pFilter);
  const CComPtr<IBaseFilter> pDecoder(pFilter);
  // The flag bit becomes 1 or 0.
  const LONG lAcceleration = (eFlags & ETVD_HardwareAcceleration) ? 1 : 0;
  CComPtr<ITarnVideoDecoderConfig> pConfig;
  // Two interfaces are tried in turn, and only when neither works is a warning logged.
  bool bAccelerationSet = SUCCEEDED(pDecoder.QueryInterface(&pConfig)) &&
                          SUCCEEDED(pConfig->SetParameter(TARN_VDEC_PARAM_HW_ACCELERATION, lAcceleration));
  if (!bAccelerationSet) {
    CComPtr<ITarnVideoAcceleration> pAcceleration;
    bAccelerationSet = SUCCEEDED(pDecoder.QueryInterface(&pAcceleration)) &&
                       SUCCEEDED(pAcceleration->SetHardwareAcceleration(lAcceleration));
  }
  if (!bAccelerationSet) Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Cannot configure DXVA on the Tarn Video Decoder");
  CComPtr<ITarnSubpictureDisplay> pSubpictures;
  // Subpictures are shown or hidden by the flag, and a missing interface only warns.
  const bool bSubpicturesSet =
      SUCCEEDED(pDecoder.QueryInterface(&pSubpictures)) &&
      SUCCEEDED((eFlags & ETVD_ShowSubpictures) ? pSubpictures->ShowSubpictures() : pSubpictures->HideSubpictures());
  if (!bSubpicturesSet)
    Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Cannot configure subpicture display on the Tarn Video Decoder");
  // Only the pointer check affects the result, since configuration failures are warnings.
  return hr;
}

HRESULT ConfigTarnVideoDecoderHD(IBaseFilter* pFilter, LONG eFlags) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pFilter);
  CComPtr<ITarnVideoAcceleration> pAcceleration;
  // A missing interface warns and succeeds. Otherwise the setter's result is returned.
  if (FAILED(CComPtr<IBaseFilter>(pFilter).QueryInterface(&pAcceleration))) {
    Log(LogSeverityWarning, KV_LOG_CATEGORY, L"Cannot configure DXVA on DoDuvarUR");
    return hr;
  }
  return pAcceleration->SetHardwareAcceleration((eFlags & ETVD_HardwareAcceleration) ? 1 : 0);
}

HRESULT ConfigTarnAudioDecoder(IBaseFilter* pFilter, LONG eFlags) {
  HRESULT hr = S_OK;
  KV_CHECK_POINTER(hr, pFilter);
  CComPtr<ITarnFallbackHandling> pFallbackHandling;
  // Unlike the video decoder configuration, a missing interface fails this call.
  KV_CHECK_CALL(hr, CComPtr<IBaseFilter>(pFilter).QueryInterface(&pFallbackHandling));
  KV_CHECK_CALL(hr, pFallbackHandling->SetAbortOnMissingFallback(
                        (eFlags & ETAD_ForceAbortOnMissingDecoderFallback) ? TRUE : FALSE));
  return hr;
}

}  // namespace DirectShowHelper
