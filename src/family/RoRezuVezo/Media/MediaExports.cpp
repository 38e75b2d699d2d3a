// The media module's exports: the reader, and the count of its libavformat
// openings (for tests that check what is read how often).
#include <new>
#include <optional>
#include <string>

#include "family/RoRezuVezo/Media/AvFormatMessages.h"
#include "family/RoRezuVezo/Media/AvFormatReader.h"
#include "family/RoRezuVezo/Media/TagLibMessages.h"
#include "family/RoRezuVezo/Media/TagReader.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "platform/com/ComPtr.h"

namespace RoRezuVezo {
namespace {

// What libavformat finds in the content: known from an earlier read of the
// unchanged file where the request brings it, else probed (and handed back).
HRESULT ProbeMedia(const SMediaReadRequest& request, const std::wstring& strSuggested, SMediaProbe& probe) {
  std::optional<SMediaProbe>* pKnown = request.pProbe;
  if (pKnown && *pKnown && (*pKnown)->strSuggested == strSuggested) {
    probe = **pKnown;
    return S_OK;
  }
  const HRESULT hr = CAvFormatReader::Probe(request.pStream, strSuggested, probe);
  if (SUCCEEDED(hr) && pKnown) *pKnown = probe;
  return hr;
}

// Content whose container libavformat cannot open (a first frame cut short,
// a damaged data object, a page whose checksum fails) may still carry intact
// tags. Where TagLib reads them for the container the content suggested,
// they are read now, and the probe names that container with one audio
// stream of unknown format, so that the file's pictures are looked at.
// The tags go into the general container even where only the streams were
// asked for: that they can be read is what names the container.
HRESULT ReadTagsInPlaceOfStreams(const SMediaReadRequest& request, const std::wstring& strSuggested,
                                 CComPtr<IPropertyContainer>& pGeneral, SMediaProbe& probe) {
  if (strSuggested.empty()) return E_FAIL;
  if (!pGeneral && FAILED(request.pContainer->GetGeneralMetaData(&pGeneral))) return E_FAIL;
  if (CTagReader::Read(request.pStream, strSuggested, pGeneral) != S_OK) return E_FAIL;
  probe.strSuggested = strSuggested;
  probe.strContainer = strSuggested;
  probe.vecStreams = {SMediaStream{kStreamAudio, kUnknown}};
  return S_OK;
}

HRESULT ReadMedia(const SMediaReadRequest& request) {
  std::wstring strContainer = request.pszContainer ? request.pszContainer : L"";
  CComPtr<IPropertyContainer> pGeneral;
  if (request.bWantTags) {
    const HRESULT hr = request.pContainer->GetGeneralMetaData(&pGeneral);
    if (FAILED(hr)) return hr;
  }
  bool bTagsRead = false;
  if (request.bWantStreams) {
    SMediaProbe probe;
    HRESULT hr = ProbeMedia(request, strContainer, probe);
    if (FAILED(hr) && SUCCEEDED(ReadTagsInPlaceOfStreams(request, strContainer, pGeneral, probe))) {
      hr = S_OK;
      bTagsRead = true;
    }
    if (SUCCEEDED(hr)) hr = CAvFormatReader::Write(probe, request.pContainer);
    if (FAILED(hr)) return hr;
    strContainer = probe.strContainer;
  }
  if (!request.bWantTags || bTagsRead) return S_OK;
  const HRESULT hr = CTagReader::Read(request.pStream, strContainer, pGeneral);
  // Tags are an extra where the container and streams were read.
  return request.bWantStreams ? S_OK : hr;
}

}  // namespace
}  // namespace RoRezuVezo

extern "C" __attribute__((visibility("default"))) HRESULT RoRezuVezoReadMediaMetaData(
    const RoRezuVezo::SMediaReadRequest* pRequest) {
  if (!pRequest || !pRequest->pStream || !pRequest->pContainer) return E_POINTER;
  try {
    RoRezuVezo::RouteAvFormatMessages();
    RoRezuVezo::RouteTagLibMessages();
    return RoRezuVezo::ReadMedia(*pRequest);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

extern "C" __attribute__((visibility("default"))) unsigned long RoRezuVezoMediaProbeCount() {
  return RoRezuVezo::CAvFormatReader::ProbeCount();
}
