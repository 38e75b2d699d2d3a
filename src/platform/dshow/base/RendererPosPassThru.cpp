/*
 * Forwards the renderer's seeking calls to the IMediaSeeking of whatever its input pin is
 * connected to, looked up afresh on each call. An unconnected pin, or a peer without seeking,
 * gives E_NOTIMPL. Only GetCurrentPosition can answer locally, from the sample times the renderer
 * registers under m_timesLock, so registering and reading may happen on different threads.
 */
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
  // Any failure to reach the peer is reported as E_NOTIMPL rather than as the underlying error,
  // and so is a peer that lacks IMediaSeeking.
  if (!m_pPin || FAILED(m_pPin->ConnectedTo(&pPeer)) || !pPeer) return E_NOTIMPL;
  const HRESULT hr = pPeer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppSeeking));
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

HRESULT CRendererPosPassThru::GetCapabilities(DWORD* pCapabilities) {
  return Forward(&IMediaSeeking::GetCapabilities, pCapabilities);
}

HRESULT CRendererPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
  return Forward(&IMediaSeeking::CheckCapabilities, pCapabilities);
}

HRESULT CRendererPosPassThru::SetTimeFormat(const GUID* pFormat) {
  return Forward(&IMediaSeeking::SetTimeFormat, pFormat);
}

HRESULT CRendererPosPassThru::GetTimeFormat(GUID* pFormat) {
  return Forward(&IMediaSeeking::GetTimeFormat, pFormat);
}

HRESULT CRendererPosPassThru::GetDuration(LONGLONG* pDuration) {
  return Forward(&IMediaSeeking::GetDuration, pDuration);
}

HRESULT CRendererPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_timesLock);
    // The lock is released before forwarding, so no upstream call runs while it is held.
    if (m_bTimeValid) {
      *pCurrent = m_rtStart;
      return S_OK;
    }
  }
  return Forward(&IMediaSeeking::GetCurrentPosition, pCurrent);
}

HRESULT CRendererPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) {
  return Forward(&IMediaSeeking::SetPositions, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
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
  // After a sample with start 10 and stop 20, EndOfStream makes the reported position 20; with no
  // sample registered it changes nothing.
  if (m_bTimeValid) m_rtStart = m_rtStop;
}
