/*
 * A DirectShow filter with one input pin that passes each delivered sample to a registered
 * callback. The constructor makes the pin and a position pass-through, and both share the filter
 * lock m_csFilter. Seeking and position queries go to the pass-through, which DeliverSample feeds
 * with each sample's media times. GrabNext only sets m_evGrab, and Stop releases the pin's receive
 * before the base stop.
 */
#include "ThumbnailGen/AVGrabber.h"

#include <new>

#include "platform/dshow/MediaType.h"

AVGrabber::AVGrabber(LPCWSTR, IUnknown* pOuter, HRESULT* phr)
    : CBaseFilter(pOuter, &m_csFilter, GUID_NULL), m_mtAccepted(&MEDIATYPE_Video) {
  // Each step runs only if the one before it succeeded. The first failure is stored in *phr, so
  // the caller must check that value before using the filter.
  HRESULT hr = m_evGrab.IsValid() ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    m_pPin.reset(new (std::nothrow) AVGrabberInputPin(this, &m_csFilter));
    if (!m_pPin) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) {
    m_pPosition.reset(new (std::nothrow) CRendererPosPassThru(static_cast<IBaseFilter*>(this), m_pPin.get()));
    if (!m_pPosition) hr = E_OUTOFMEMORY;
  }
  if (phr) *phr = hr;
}

AVGrabber::~AVGrabber() {
  if (m_pCallback) m_pCallback->Release();
  m_pCallback = nullptr;
  m_pPin.reset();
  m_pPosition.reset();
}

HRESULT AVGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    CAutoLock lock(&m_csFilter);
    return m_pPosition ? m_pPosition->NonDelegatingQueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* AVGrabber::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }

HRESULT AVGrabber::Stop() {
  if (m_pPin) m_pPin->ReleaseReceive();
  return CBaseFilter::Stop();
}

HRESULT AVGrabber::SetCallback(IAVGrabberCallback* pCallback) {
  CAutoLock lock(&m_csFilter);
  // The new callback gets AddRef before the old one is released, so setting the same callback
  // again does not drop its last reference.
  if (pCallback) pCallback->AddRef();
  if (m_pCallback) m_pCallback->Release();
  m_pCallback = pCallback;
  return S_OK;
}

HRESULT AVGrabber::SetAcceptedMediaType(const CMediaType* pmt, const GUID* pAltSubtype) {
  CAutoLock lock(&m_csFilter);
  if (pmt) {
    const HRESULT hr = m_mtAccepted.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  // A null pmt keeps the current accepted type but still replaces the alternative subtype,
  // clearing it when pAltSubtype is null.
  m_guidAltSubtype = pAltSubtype ? *pAltSubtype : GUID_NULL;
  if (m_pPin) m_pPin->IncrementTypeVersion();
  return S_OK;
}

HRESULT AVGrabber::GetConnectedMediaType(CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  if (!m_pPin || !m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  AM_MEDIA_TYPE mt{};
  const HRESULT hr = m_pPin->ConnectionMediaType(&mt);
  if (SUCCEEDED(hr)) {
    pmt->Set(mt);
    FreeMediaType(mt);
  }
  return hr;
}

HRESULT AVGrabber::GrabNext() {
  m_evGrab.Set();
  return S_OK;
}

HRESULT AVGrabber::DeliverSample(IMediaSample* pSample) {
  CAutoLock lock(&m_csFilter);
  if (!pSample) return E_UNEXPECTED;
  REFERENCE_TIME rtStart = 0;
  REFERENCE_TIME rtStop = 0;
  // Times are registered only when the sample carries them. The callback gets the sample either
  // way, while the filter lock is held.
  if (SUCCEEDED(pSample->GetTime(&rtStart, &rtStop)) && m_pPosition) m_pPosition->RegisterMediaTime(rtStart, rtStop);
  if (m_pCallback) m_pCallback->SampleReceived(pSample);
  return S_OK;
}
