/*
 * Serves the process's single running object table. Each name comes from
 * CFileMoniker::DisplayNameOf and is kept in a cookie table keyed by the DWORD that Register hands
 * back. A look-up checks this process's entries first and only then asks CRpcNamedExport for a
 * name another process has published.
 */
#include "platform/com/RunningObjectTable.h"

#include <new>

#include "platform/com/FileMoniker.h"

CRunningObjectTable& CRunningObjectTable::Instance() {
  // Created on the first call and never deleted; as a function-local static it is initialised
  // once, even when the first calls come from several threads.
  static CRunningObjectTable* table = new CRunningObjectTable();
  return *table;
}

HRESULT CRunningObjectTable::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IRunningObjectTable>(this, riid, ppv);
}

std::optional<CRunningObjectTable::Entry> CRunningObjectTable::FindByName(const std::wstring& name) const {
  return m_entries.FindFirst([&](const Entry& e) { return e.name == name; });
}

HRESULT CRunningObjectTable::Register(DWORD, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) {
  if (!pdwRegister) return E_INVALIDARG;
  *pdwRegister = 0;
  if (!punkObject || !pmkObjectName) return E_INVALIDARG;
  try {
    std::wstring name = CFileMoniker::DisplayNameOf(pmkObjectName);
    if (name.empty()) return E_INVALIDARG;
    // A second registration of a name already held here is still added, with its own cookie, but
    // it is not published again and it reports MK_S_MONIKERALREADYREGISTERED.
    const bool bTaken = FindByName(name).has_value();
    std::unique_ptr<CRpcNamedExport> pExport;
    // Only the name's first registration here is published; a failure to
    // publish leaves the registration local.
    const HRESULT hrPublish = bTaken ? S_FALSE : CRpcNamedExport::Create(name, IID_IUnknown, punkObject, &pExport);
    *pdwRegister = m_entries.Add(Entry{std::move(name), CComPtr<IUnknown>(punkObject), std::move(pExport)});
    // S_FALSE from the taken branch never reaches the caller. Only "already registered", whether
    // found here or by CRpcNamedExport::Create, changes the result from S_OK.
    return bTaken || hrPublish == MK_S_MONIKERALREADYREGISTERED ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// An unknown or already revoked cookie gives E_INVALIDARG.
HRESULT CRunningObjectTable::Revoke(DWORD dwRegister) { return m_entries.Remove(dwRegister) ? S_OK : E_INVALIDARG; }

HRESULT CRunningObjectTable::IsRunning(IMoniker* pmkObjectName) {
  if (!pmkObjectName) return E_INVALIDARG;
  try {
    const std::wstring name = CFileMoniker::DisplayNameOf(pmkObjectName);
    if (FindByName(name)) return S_OK;
    // A name not registered in this process is running if another process has published it.
    return CRpcNamedExport::IsPublished(name) ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CRunningObjectTable::GetObject(IMoniker* pmkObjectName, IUnknown** ppunkObject) {
  if (!ppunkObject) return E_POINTER;
  *ppunkObject = nullptr;
  if (!pmkObjectName) return E_INVALIDARG;
  try {
    const std::wstring name = CFileMoniker::DisplayNameOf(pmkObjectName);
    std::optional<Entry> entry = FindByName(name);
    if (!entry) return CRpcNamedExport::Bind(name, ppunkObject);
    *ppunkObject = entry->object.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** pprot) {
  if (!pprot) return E_INVALIDARG;
  *pprot = nullptr;
  // *pprot is cleared before reserved is checked, so a rejected call still leaves it null.
  if (reserved != 0) return E_INVALIDARG;
  *pprot = &CRunningObjectTable::Instance();
  // No AddRef is needed, because the table's AddRef and Release only return constants.
  return S_OK;
}
