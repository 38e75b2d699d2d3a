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

HRESULT ReadMedia(const SMediaReadRequest& request) {
  std::wstring strContainer = request.pszContainer ? request.pszContainer : L"";
  if (request.bWantStreams) {
    SMediaProbe probe;
    HRESULT hr = ProbeMedia(request, strContainer, probe);
    if (SUCCEEDED(hr)) hr = CAvFormatReader::Write(probe, request.pContainer);
    if (FAILED(hr)) return hr;
    strContainer = probe.strContainer;
  }
  if (!request.bWantTags) return S_OK;
  CComPtr<IPropertyContainer> pGeneral;
  HRESULT hr = request.pContainer->GetGeneralMetaData(&pGeneral);
  if (SUCCEEDED(hr)) hr = CTagReader::Read(request.pStream, strContainer, pGeneral);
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
