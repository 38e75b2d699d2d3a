/*
 * Receive checks the streaming state and then applies any media type carried by the sample. The
 * flushing flag is set by BeginFlush and cleared by EndFlush and by Inactive.
 */
#include "platform/dshow/base/BaseInputPin.h"

#include "platform/dshow/MediaType.h"

CBaseInputPin::CBaseInputPin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pszName)
    : CBasePin(pFilter, pLock, pszName, PINDIR_INPUT) {}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* pmt = nullptr;
  hr = pSample->GetMediaType(&pmt);
  if (FAILED(hr)) return hr;
  // S_FALSE or a null type means the sample keeps the current type, so it is accepted without any
  // change.
  if (hr != S_OK || !pmt) return S_OK;
  const CMediaType mt(*pmt);
  // The type is copied into mt first, so the sample's task-allocated copy can be freed before the
  // check.
  DeleteMediaType(pmt);
  if (CheckMediaType(&mt) != S_OK) return VFW_E_INVALIDMEDIATYPE;
  CAutoLock lock(m_pLock);
  // Only SetMediaType runs under the lock; CheckMediaType runs before the lock is taken.
  return SetMediaType(&mt);
}

HRESULT CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bFlushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  return S_OK;
}
