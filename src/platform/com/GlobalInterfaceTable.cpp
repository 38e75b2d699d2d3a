/*
 * Implements the process's global interface table over a cookie table of references. Registering
 * queries the object for the requested interface and stores that reference under a new nonzero
 * cookie. Fetching queries the stored pointer again for the interface asked. Revoking removes the
 * entry.
 */
#include "platform/com/GlobalInterfaceTable.h"

#include <new>

CGlobalInterfaceTable& CGlobalInterfaceTable::Instance() {
  static CGlobalInterfaceTable* table = new CGlobalInterfaceTable();
  return *table;
}

HRESULT CGlobalInterfaceTable::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IGlobalInterfaceTable>(this, riid, ppv);
}

HRESULT CGlobalInterfaceTable::RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) {
  if (!pdwCookie) return E_INVALIDARG;
  *pdwCookie = 0;
  if (!pUnk) return E_INVALIDARG;
  try {
    // The table keeps the interface that was asked for, as the caller will.
    CComPtr<IUnknown> typed;
    HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&typed));
    if (FAILED(hr)) return hr;
    *pdwCookie = m_entries.Add(std::move(typed));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CGlobalInterfaceTable::RevokeInterfaceFromGlobal(DWORD dwCookie) {
  // The removed reference lives in a temporary until the end of this statement, so it is released
  // after Remove has unlocked the table.
  return m_entries.Remove(dwCookie) ? S_OK : E_INVALIDARG;
}

HRESULT CGlobalInterfaceTable::GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  std::optional<CComPtr<IUnknown>> entry = m_entries.Find(dwCookie);
  if (!entry) return E_INVALIDARG;
  // Each fetch queries again, so a caller may ask for an interface other than the registered one.
  return (*entry)->QueryInterface(riid, ppv);
}
