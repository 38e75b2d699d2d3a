/*
 * ReceiveConnection checks the peer and the type through the derived pin's CheckConnect and
 * CheckMediaType. It then records the peer, sets the type and calls CompleteConnect, and it calls
 * BreakConnect when any step fails. References are counted on the owning filter, and the
 * connection is read and changed under the filter's lock.
 */
#include "platform/dshow/base/BasePin.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <cwchar>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/EnumMediaTypes.h"

CBasePin::CBasePin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pszName, PIN_DIRECTION dir)
    : CUnknown(nullptr), m_pFilter(pFilter), m_pLock(pLock), m_dir(dir), m_strName(pszName ? pszName : L"") {}

CBasePin::~CBasePin() { DropConnection(); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin reference keeps the whole filter alive, and the count returned is the filter's count.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

HRESULT CBasePin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

void CBasePin::DropConnection() {
  if (m_pConnected) m_pConnected->Release();
  m_pConnected = nullptr;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_pConnected && m_pConnected != pConnector) return VFW_E_ALREADY_CONNECTED;
  // Unless the pin allows it, the connection cannot change while the filter is paused or running.
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  const bool bNewConnection = m_pConnected == nullptr;
  HRESULT hr = S_OK;
  // CheckConnect runs only for a new peer; a reconnect from the same peer has only its type
  // checked.
  if (bNewConnection) {
    hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
      BreakConnect();
      return hr;
    }
  }
  const CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    // S_FALSE and other successes, E_FAIL and E_INVALIDARG all become VFW_E_TYPE_NOT_ACCEPTED;
    // other failures pass through unchanged.
    return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  if (bNewConnection) {
    // The peer is stored before SetMediaType, so the pin already reports itself connected while
    // SetMediaType and CompleteConnect run.
    m_pConnected = pConnector;
    m_pConnected->AddRef();
  }
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (FAILED(hr)) {
    // The peer is dropped on a reconnect too, so a failed format change leaves the pin
    // unconnected.
    DropConnection();
    BreakConnect();
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_pConnected) return S_FALSE;
  // BreakConnect runs first, and if it fails the peer stays connected.
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  DropConnection();
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *ppPin = m_pConnected;
  // When there is no peer, the out pointer has already been set to null.
  if (!m_pConnected) return VFW_E_NOT_CONNECTED;
  m_pConnected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pConnected) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  // The caller receives a filter reference and must release it.
  m_pFilter->AddRef();
  pInfo->dir = m_dir;
  const size_t n = std::min<size_t>(m_strName.size(), MAX_PIN_NAME - 1);
  std::wmemcpy(pInfo->achName, m_strName.c_str(), n);
  pInfo->achName[n] = L'\0';
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* ppszId) {
  if (!ppszId) return E_POINTER;
  // The byte count includes the terminator: a 3-character name needs 4 wide characters, which is
  // 16 bytes where wchar_t is 4 bytes.
  const size_t cb = (m_strName.size() + 1) * sizeof(wchar_t);
  *ppszId = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
  if (!*ppszId) return E_OUTOFMEMORY;
  std::memcpy(*ppszId, m_strName.c_str(), cb);
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  const CMediaType mt(*pmt);
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  if (!*ppEnum) return E_OUTOFMEMORY;
  (*ppEnum)->AddRef();
  return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  const HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // Two pins of the same direction give E_INVALIDARG, which ReceiveConnection returns unchanged.
  return dir == m_dir ? E_INVALIDARG : S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }
