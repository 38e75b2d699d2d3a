// CInterfaceEnum<IEnum, I>: an enumerator (IEnumPins, IEnumFilters) over a
// snapshot of interface pointers; every pointer handed out carries a
// reference.
#pragma once

#include <vector>

#include "platform/com/Com.h"

// Holds its own vector of CComPtr, so the snapshot keeps every item alive until the enumerator is
// released. The position is guarded by the object's own lock.
template <class IEnum, class I>
class CInterfaceEnum : public IEnum, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IEnum>(this, riid, ppv); }

  // A new enumerator over the items, handed out with one reference.
  static HRESULT Create(std::vector<CComPtr<I>> items, IEnum** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CInterfaceEnum>* p = nullptr;
    HRESULT hr = CComObject<CInterfaceEnum>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->m_items = std::move(items);
    // This AddRef is the one reference handed to the caller.
    p->AddRef();
    *ppEnum = p;
    return S_OK;
  }

  HRESULT Next(ULONG cItems, I** ppItems, ULONG* pcFetched) override {
    if (!ppItems) return E_POINTER;
    std::lock_guard lock(*this);
    ULONG n = 0;
    // CopyTo gives the caller its own reference. With 2 items left and cItems 5, it fills 2 slots,
    // sets *pcFetched to 2 and returns S_FALSE.
    for (; n < cItems && m_nPos < m_items.size(); ++n, ++m_nPos) m_items[m_nPos].CopyTo(&ppItems[n]);
    if (pcFetched) *pcFetched = n;
    return n == cItems ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG cItems) override {
    std::lock_guard lock(*this);
    // Skipping past the end clamps the position at the size, so later Next calls fetch nothing and
    // return S_FALSE.
    m_nPos = std::min<size_t>(m_nPos + cItems, m_items.size());
    return m_nPos < m_items.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    std::lock_guard lock(*this);
    m_nPos = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** ppEnum) override {
    std::lock_guard lock(*this);
    HRESULT hr = Create(m_items, ppEnum);
    // The clone receives copied pointers, each adding a reference, and starts at this enumerator's
    // current position.
    if (SUCCEEDED(hr)) static_cast<CInterfaceEnum*>(*ppEnum)->m_nPos = m_nPos;
    return hr;
  }

 private:
  std::vector<CComPtr<I>> m_items;
  size_t m_nPos = 0;
};
