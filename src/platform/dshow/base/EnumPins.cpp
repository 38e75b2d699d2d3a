/*
 * Hands out a filter's pins by index, each with a reference the caller must release. Every call
 * except Reset is guarded by the filter's pin version, so adding or removing pins forces a Reset
 * before enumeration continues.
 */
#include "platform/dshow/base/EnumPins.h"

#include <new>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pStart)
    : CUnknown(nullptr), m_pFilter(pFilter), m_lVersion(pFilter->GetPinVersion()) {
  m_pFilter->AddRef();
  if (pStart) {
    m_nPosition = pStart->m_nPosition;
    m_lVersion = pStart->m_lVersion;
  }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::OutOfSync() const { return m_lVersion != m_pFilter->GetPinVersion(); }

HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  if (!pcFetched && cPins != 1) return E_INVALIDARG;
  if (pcFetched) *pcFetched = 0;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG nFetched = 0;
  // Stops at the filter's pin count or at a missing pin; the position moves past a missing index
  // as well.
  while (nFetched < cPins && m_nPosition < m_pFilter->GetPinCount()) {
    CBasePin* pPin = m_pFilter->GetPin(m_nPosition++);
    if (!pPin) break;
    ppPins[nFetched] = pPin;
    pPin->AddRef();
    ++nFetched;
  }
  if (pcFetched) *pcFetched = nFetched;
  return nFetched == cPins ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG cPins) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  const int nLeft = m_pFilter->GetPinCount() - m_nPosition;
  // Widened so a large count compares correctly. With 3 pins left, Skip(4) returns S_FALSE and
  // leaves the position unchanged, while Next with 4 would still take the three.
  if (static_cast<LONGLONG>(cPins) > nLeft) return S_FALSE;
  m_nPosition += static_cast<int>(cPins);
  return S_OK;
}

HRESULT CEnumPins::Reset() {
  m_lVersion = m_pFilter->GetPinVersion();
  m_nPosition = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  if (!*ppEnum) return E_OUTOFMEMORY;
  (*ppEnum)->AddRef();
  return S_OK;
}
