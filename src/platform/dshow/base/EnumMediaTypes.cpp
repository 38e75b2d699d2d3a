/*
 * Walks a pin's offered types by asking the pin for the type at the current position, one index at
 * a time, and returns each as a newly allocated AM_MEDIA_TYPE that the caller must free. The pin's
 * type version is read when the enumerator is made or reset and compared on each Next, Skip and
 * Clone call. A change in the pin's types therefore blocks enumeration until Reset reads the
 * version again and rewinds to 0.
 */
#include "platform/dshow/base/EnumMediaTypes.h"

#include <new>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/base/BasePin.h"
#include "platform/dshow/base/EnumPins.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pStart)
    : CUnknown(nullptr), m_pPin(pPin), m_lVersion(pPin->GetMediaTypeVersion()) {
  m_pPin->AddRef();
  // A clone starts at its source's position and keeps its source's version rather than reading the
  // pin's current one.
  if (pStart) {
    m_nPosition = pStart->m_nPosition;
    m_lVersion = pStart->m_lVersion;
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes)
    return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::OutOfSync() const { return m_lVersion != m_pPin->GetMediaTypeVersion(); }

HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  // Without pcFetched the caller can learn the count only from the result, so only single requests
  // are allowed.
  if (!pcFetched && cMediaTypes != 1) return E_INVALIDARG;
  if (pcFetched) *pcFetched = 0;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG nFetched = 0;
  while (nFetched < cMediaTypes) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK) break;
    AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
    if (!pmt) break;
    // The position moves only past a type that was copied, so after a failed allocation the next
    // call retries the same index; asking for 3 with 2 left returns 2 types and S_FALSE.
    ++m_nPosition;
    ppMediaTypes[nFetched++] = pmt;
  }
  if (pcFetched) *pcFetched = nFetched;
  return nFetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  for (ULONG i = 0; i < cMediaTypes; ++i) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK) return S_FALSE;
    ++m_nPosition;
  }
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  m_lVersion = m_pPin->GetMediaTypeVersion();
  m_nPosition = 0;
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  if (!*ppEnum) return E_OUTOFMEMORY;
  (*ppEnum)->AddRef();
  return S_OK;
}
