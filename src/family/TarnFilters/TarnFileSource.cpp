/*
 * Puts the IStream source element inside a filter. OpenStream checks the stream with Stat, hands
 * it to the element and notifies the graph, after which the filter shows its output pin.
 */
#include "family/TarnFilters/TarnFileSource.h"

#include "family/TarnFilters/IStreamSource.h"
#include "platform/dshow/graph/GStreamerRuntime.h"

HRESULT CTarnFileSource::FinalConstruct() {
  if (FAILED(EnsureGStreamer())) return E_FAIL;
  return SetElement(CreateIStreamSource(), CLSID_TarnFileSourceAsync);
}

HRESULT CTarnFileSource::OpenStream(IStream* pStream, const AM_MEDIA_TYPE*) {
  if (!pStream) return E_POINTER;
  // A stream can be opened only once; a second call gets E_UNEXPECTED.
  if (m_bOpened) return E_UNEXPECTED;
  STATSTG stat{};
  // A stream without Stat is refused here, because the element's Start depends on Stat.
  HRESULT hr = pStream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  SetIStreamSourceStream(Element(), pStream);
  // Set before NotifyGraph so that ShowsPad already reports the pad when the graph looks.
  m_bOpened = true;
  NotifyGraph();
  return S_OK;
}
