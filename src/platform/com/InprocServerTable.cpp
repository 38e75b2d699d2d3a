/*
 * Keeps one dlopen handle per server library path and serves class objects from it. GetClassObject
 * opens a library on first use and caches its entry points by path. FreeUnused closes those that
 * report they can unload. Both hold the recursive lock that Serialize hands out, so a caller
 * holding it blocks freeing.
 */
#include "platform/com/InprocServerTable.h"

#include <dlfcn.h>

CInprocServerTable& CInprocServerTable::Instance() {
  static CInprocServerTable* table = new CInprocServerTable();  // never destroyed: exit order
  return *table;
}

HRESULT CInprocServerTable::GetClassObject(const std::string& path, REFCLSID rclsid, REFIID riid, void** ppv) {
  std::lock_guard guard(m_lock);
  auto it = m_servers.find(path);
  if (it == m_servers.end()) {
    // RTLD_NOW resolves all symbols here, so an unresolved one fails the load now rather than in a
    // later call.
    void* hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!hModule) return CO_E_ERRORINDLL;
    auto pfnGet = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(hModule, "DllGetClassObject"));
    if (!pfnGet) {
      // A library without DllGetClassObject is closed and not cached, so the next request opens it
      // again.
      dlclose(hModule);
      return CO_E_ERRORINDLL;
    }
    auto pfnCanUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(hModule, "DllCanUnloadNow"));
    it = m_servers.emplace(path, SServer{hModule, pfnGet, pfnCanUnload}).first;
  }
  // Called with the lock held; a class object that activates others re-enters, which the recursive
  // mutex allows.
  return it->second.pfnGetClassObject(rclsid, riid, ppv);
}

void CInprocServerTable::FreeUnused() {
  std::lock_guard guard(m_lock);
  for (auto it = m_servers.begin(); it != m_servers.end();) {
    const SServer& server = it->second;
    if (!server.pfnCanUnloadNow || server.pfnCanUnloadNow() != S_OK) {
      ++it;
      continue;
    }
    dlclose(server.hModule);
    // erase returns the next position, so the walk goes on without a dangling iterator.
    it = m_servers.erase(it);
  }
}
