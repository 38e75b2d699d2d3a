/*
 * Runs the filter's state machine over the pins that a derived filter supplies through GetPinCount
 * and GetPin. Each state change holds the shared state lock and visits only connected pins. Run
 * passes through Pause when the filter is stopped, and Pause activates the pins only when it
 * leaves stopped.
 */
#include "platform/dshow/base/BaseFilter.h"

#include <algorithm>
#include <new>
#include <cwchar>

#include "platform/dshow/base/BasePin.h"
#include "platform/dshow/base/EnumPins.h"

CBaseFilter::CBaseFilter(IUnknown* pOuter, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pOuter), m_pLock(pLock), m_clsid(clsid) {}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  // Every connected pin is deactivated even after one fails, the first failure is reported, and
  // the filter ends stopped in any case.
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pPin = GetPin(i);
      if (!pPin || !pPin->IsConnected()) continue;
      const HRESULT hrPin = pPin->Inactive();
      if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
    }
  }
  m_State = State_Stopped;
  return hr;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pPin = GetPin(i);
      if (!pPin || !pPin->IsConnected()) continue;
      const HRESULT hr = pPin->Active();
      // A failing pin aborts the call and the state stays stopped, while pins that were already
      // activated stay active.
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // From paused, the connected pins get the start time; calling Run again while running updates
  // m_tStart but does not tell the pins.
  if (m_State != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pPin = GetPin(i);
      if (!pPin || !pPin->IsConnected()) continue;
      const HRESULT hr = pPin->Run(tStart);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

// The timeout is ignored because every state change here finishes before its call returns.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* pState) {
  if (!pState) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pState = m_State;
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
  if (!*ppEnum) return E_OUTOFMEMORY;
  (*ppEnum)->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR pszId, IPin** ppPin) {
  if (!pszId || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  CAutoLock lock(m_pLock);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pPin = GetPin(i);
    if (pPin && pPin->Name() == pszId) return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CAutoLock lock(m_pLock);
  // Longer names are cut to MAX_FILTER_NAME - 1 characters so the terminator always fits.
  const size_t n = std::min<size_t>(m_strName.size(), MAX_FILTER_NAME - 1);
  std::wmemcpy(pInfo->achName, m_strName.c_str(), n);
  pInfo->achName[n] = L'\0';
  // The caller gets its own graph reference, while the filter keeps its pointer without one.
  pInfo->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) {
  CAutoLock lock(m_pLock);
  // A null graph detaches the filter, and a null name becomes empty.
  m_pGraph = pGraph;
  m_strName = pszName ? pszName : L"";
  return S_OK;
}
