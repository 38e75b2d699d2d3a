/*
 * Implements the grabber's only pin. It checks offered types against the owner's accepted type and
 * its optional alternative subtype. In Receive it holds each sample on two handles, the owner's
 * grab event and the pin's flush event: the first delivers the sample to the owner and the second
 * drops it with S_FALSE. Active clears both events and turns streaming on, while Inactive,
 * BeginFlush and ReleaseReceive turn it off and set the flush event so a blocked Receive returns.
 */
#include "ThumbnailGen/AVGrabberInputPin.h"

#include "ThumbnailGen/AVGrabber.h"
#include "platform/dshow/MediaType.h"

AVGrabberInputPin::AVGrabberInputPin(AVGrabber* pOwner, CCritSec* pLock)
    : CBaseInputPin(pOwner, pLock, L"Input"), m_pOwner(pOwner) {
  // Lets the base pin reconnect while the filter runs, which goes with the dynamic format changes
  // DynamicQueryAccept allows.
  SetReconnectWhenActive(true);
}

HRESULT AVGrabberInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IPinConnection) return GetInterface(static_cast<IPinConnection*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT AVGrabberInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt || pmt->majortype != MEDIATYPE_Video || pmt->subtype != MEDIASUBTYPE_RGB32 || pmt->IsPartiallySpecified())
    return VFW_E_TYPE_NOT_ACCEPTED;
  CAutoLock lock(m_pLock);
  // Fields of the accepted type left GUID_NULL match anything, so a type with only major type and
  // subtype set takes any RGB32 video format block.
  if (pmt->MatchesPartial(&m_pOwner->m_mtAccepted)) return S_OK;
  if (m_pOwner->m_guidAltSubtype == GUID_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
  CMediaType mtAlternative(m_pOwner->m_mtAccepted);
  mtAlternative.SetSubtype(&m_pOwner->m_guidAltSubtype);
  return pmt->MatchesPartial(&mtAlternative) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AVGrabberInputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (iPosition == 0) return pmt->Set(m_pOwner->m_mtAccepted);
  if (iPosition != 1 || m_pOwner->m_guidAltSubtype == GUID_NULL) return VFW_S_NO_MORE_ITEMS;
  const HRESULT hr = pmt->Set(m_pOwner->m_mtAccepted);
  if (SUCCEEDED(hr)) pmt->SetSubtype(&m_pOwner->m_guidAltSubtype);
  return hr;
}

HRESULT AVGrabberInputPin::Active() {
  // Both events are cleared so a GrabNext or flush left over from the previous run cannot release
  // the first sample.
  m_pOwner->m_evGrab.Reset();
  m_evFlush.Reset();
  m_bStreaming = true;
  return CBaseInputPin::Active();
}

// The filter's Stop has released a waiting Receive already (the filter lock
// is held here, so this must not wait for the receive lock).
HRESULT AVGrabberInputPin::Inactive() {
  m_bStreaming = false;
  m_evFlush.Set();
  m_pOwner->m_pPosition->ResetMediaTime();
  return CBaseInputPin::Inactive();
}

void AVGrabberInputPin::ReleaseReceive() {
  m_bStreaming = false;
  m_evFlush.Set();
  // Taking and dropping the receive lock waits until a Receive in progress has left; the flush
  // event is then cleared for later runs.
  m_pOwner->m_csReceive.Lock();
  m_pOwner->m_csReceive.Unlock();
  m_evFlush.Reset();
}

HRESULT AVGrabberInputPin::EndOfStream() {
  CAutoLock lock(m_pLock);
  m_pOwner->m_pPosition->EndOfStream();
  return S_OK;
}

HRESULT AVGrabberInputPin::BeginFlush() {
  {
    CAutoLock lock(m_pLock);
    CBaseInputPin::BeginFlush();
  }
  ReleaseReceive();
  return S_OK;
}

HRESULT AVGrabberInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  const HRESULT hr = CBaseInputPin::EndFlush();
  // After a flush, streaming resumes only when the filter is not stopped.
  m_bStreaming = !IsStopped();
  m_pOwner->m_pPosition->ResetMediaTime();
  return hr;
}

HRESULT AVGrabberInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock receiveLock(&m_pOwner->m_csReceive);
  AM_MEDIA_TYPE* pmt = nullptr;
  const HRESULT hr = pSample->GetMediaType(&pmt);
  if (FAILED(hr)) return hr;
  // S_FALSE means the sample carries no new type; a new type is adopted before the wait, so
  // GetConnectedMediaType reads the new format when the sample is judged.
  if (hr == S_OK && pmt) {
    const CMediaType mt(*pmt);
    DeleteMediaType(pmt);
    CAutoLock lock(m_pLock);
    SetMediaType(&mt);
  }
  if (!m_bStreaming) return S_FALSE;
  const HANDLE handles[2] = {m_pOwner->m_evGrab, m_evFlush};
  const DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (dwWait == WAIT_OBJECT_0) return m_pOwner->DeliverSample(pSample);
  // A failed or other wait result becomes E_UNEXPECTED.
  return dwWait == WAIT_OBJECT_0 + 1 ? S_FALSE : E_UNEXPECTED;
}

HRESULT AVGrabberInputPin::DynamicQueryAccept(const AM_MEDIA_TYPE*) { return m_pFilter ? S_OK : E_UNEXPECTED; }
