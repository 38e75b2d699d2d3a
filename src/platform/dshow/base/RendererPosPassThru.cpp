#include "platform/dshow/base/RendererPosPassThru.h"

#include "platform/com/ComPtr.h"

CRendererPosPassThru::CRendererPosPassThru(IUnknown* pOwner, IPin* pPin) : CUnknown(pOwner), m_pPin(pPin) {}

HRESULT CRendererPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CRendererPosPassThru::Upstream(IMediaSeeking** ppSeeking) {
  *ppSeeking = nullptr;
  CComPtr<IPin> pPeer;
  if (!m_pPin || FAILED(m_pPin->ConnectedTo(&pPeer)) || !pPeer) return E_NOTIMPL;
  const HRESULT hr = pPeer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppSeeking));
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

HRESULT CRendererPosPassThru::GetCapabilities(DWORD* pCapabilities) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->GetCapabilities(pCapabilities);
}

HRESULT CRendererPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->CheckCapabilities(pCapabilities);
}

HRESULT CRendererPosPassThru::SetTimeFormat(const GUID* pFormat) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->SetTimeFormat(pFormat);
}

HRESULT CRendererPosPassThru::GetTimeFormat(GUID* pFormat) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->GetTimeFormat(pFormat);
}

HRESULT CRendererPosPassThru::GetDuration(LONGLONG* pDuration) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->GetDuration(pDuration);
}

HRESULT CRendererPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_timesLock);
    if (m_bTimeValid) {
      *pCurrent = m_rtStart;
      return S_OK;
    }
  }
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->GetCurrentPosition(pCurrent);
}

HRESULT CRendererPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) {
  CComPtr<IMediaSeeking> pSeeking;
  const HRESULT hr = Upstream(&pSeeking);
  return FAILED(hr) ? hr : pSeeking->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

void CRendererPosPassThru::RegisterMediaTime(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop) {
  std::lock_guard<std::mutex> lock(m_timesLock);
  m_bTimeValid = true;
  m_rtStart = rtStart;
  m_rtStop = rtStop;
}

void CRendererPosPassThru::ResetMediaTime() {
  std::lock_guard<std::mutex> lock(m_timesLock);
  m_bTimeValid = false;
}

void CRendererPosPassThru::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_timesLock);
  if (m_bTimeValid) m_rtStart = m_rtStop;
}
