/*
 * Keeps the class objects this process registered for local serving, keyed by cookie under one
 * mutex. Register publishes the object's IClassFactory under PublishedName and stores the export
 * together with a held reference. Revoke takes the entry out under the lock, then ends the export
 * outside it. Find looks an entry up by class id and queries it outside the lock.
 */
#include "platform/com/ClassObjectTable.h"

#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/Guid.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcClassFactoryPS.h"

CClassObjectTable& CClassObjectTable::Instance() {
  // Never destroyed: a server's connection threads may still call in at exit.
  static CClassObjectTable* table = new CClassObjectTable();
  return *table;
}

std::wstring CClassObjectTable::PublishedName(REFCLSID rclsid) { return L"kvcom.class" + GuidToString(rclsid); }

HRESULT CClassObjectTable::Register(REFCLSID rclsid, IUnknown* pUnk, DWORD* pdwCookie) {
  try {
    RpcClassFactoryPS::RegisterInterfaces();
    // The entry is built before the lock is taken, so only the export and the map change happen
    // under the mutex.
    SEntry entry{rclsid, CComPtr<IUnknown>(pUnk), nullptr};
    std::lock_guard<std::mutex> guard(m_lock);
    const HRESULT hr = CRpcNamedExport::Create(PublishedName(rclsid), IID_IClassFactory, pUnk, &entry.pExport);
    // A name that is already published becomes CO_E_OBJISREG; on any failure nothing is stored and
    // no cookie is used up.
    if (hr != S_OK) return hr == MK_S_MONIKERALREADYREGISTERED ? CO_E_OBJISREG : hr;
    const DWORD dwCookie = m_nextCookie++;
    m_entries.emplace(dwCookie, std::move(entry));
    *pdwCookie = dwCookie;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CClassObjectTable::Revoke(DWORD dwCookie) {
  SEntry entry;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(dwCookie);
    if (it == m_entries.end()) return E_INVALIDARG;
    // The entry is moved out so that its reference and export are released after the lock is
    // dropped.
    entry = std::move(it->second);
    m_entries.erase(it);
  }
  // The name goes before the export ends: no client finds it any more.
  entry.pExport.reset();
  return S_OK;
}

HRESULT CClassObjectTable::Find(REFCLSID rclsid, REFIID riid, void** ppv) {
  CComPtr<IUnknown> object;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [dwCookie, entry] : m_entries) {
      // When several entries share the class id, the one with the highest cookie wins, because the
      // map iterates in cookie order.
      if (entry.clsid == rclsid) object = entry.object;
    }
  }
  if (!object) return REGDB_E_CLASSNOTREG;
  // The local reference keeps the object alive for this call after the lock is released.
  return object->QueryInterface(riid, ppv);
}
