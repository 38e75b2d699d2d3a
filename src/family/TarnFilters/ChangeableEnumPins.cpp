/*
 * Each method takes the object's lock. Add appends to the pin list, and Next, Skip, Reset and
 * Clone move or copy a cursor over that list, so pins added during enumeration show up in later
 * Next calls.
 */
#include "family/TarnFilters/ChangeableEnumPins.h"

#include <algorithm>

HRESULT CChangeableEnumPins::Add(IPin* pPin) {
  if (!pPin) return E_POINTER;
  std::lock_guard lock(*this);
  m_pins.emplace_back(pPin);
  return S_OK;
}

HRESULT CChangeableEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  std::lock_guard lock(*this);
  ULONG n = 0;
  // Each fetched pin goes out with its own reference; S_FALSE means fewer than cPins were left.
  for (; n < cPins && m_nPos < m_pins.size(); ++n, ++m_nPos) m_pins[m_nPos].CopyTo(&ppPins[n]);
  if (pcFetched) *pcFetched = n;
  return n == cPins ? S_OK : S_FALSE;
}

HRESULT CChangeableEnumPins::Skip(ULONG cPins) {
  std::lock_guard lock(*this);
  // The cursor is clamped to the end, and reaching the end gives S_FALSE. With 3 pins and the
  // cursor at 1, Skip(2) moves it to 3 and returns S_FALSE.
  m_nPos = std::min(m_nPos + cPins, m_pins.size());
  return m_nPos < m_pins.size() ? S_OK : S_FALSE;
}

HRESULT CChangeableEnumPins::Reset() {
  std::lock_guard lock(*this);
  m_nPos = 0;
  return S_OK;
}

HRESULT CChangeableEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CComObject<CChangeableEnumPins>* p = nullptr;
  HRESULT hr = CComObject<CChangeableEnumPins>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // The pin references and the cursor are copied under this object's lock; the clone then
  // enumerates on its own, and later Adds here do not reach it.
  std::lock_guard lock(*this);
  p->m_pins = m_pins;
  p->m_nPos = m_nPos;
  return p->InternalQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}
