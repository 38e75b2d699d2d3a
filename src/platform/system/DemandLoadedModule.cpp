#include "platform/system/DemandLoadedModule.h"

#include <dlfcn.h>

#include <utility>

CDemandLoadedModule::CDemandLoadedModule(std::string folder, std::string fileName)
    : m_strFolder(std::move(folder)), m_strFileName(std::move(fileName)) {}

void* CDemandLoadedModule::Handle() {
  if (void* hModule = m_hModule.load(std::memory_order_acquire)) return hModule;
  std::lock_guard<std::mutex> guard(m_lock);
  if (void* hModule = m_hModule.load(std::memory_order_relaxed)) return hModule;
  // Symbols are bound as they are first called: a module of which a request
  // needs a few functions does not pay for binding all of them.
  void* hModule = dlopen((m_strFolder + m_strFileName).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!hModule) hModule = dlopen(m_strFileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
  m_hModule.store(hModule, std::memory_order_release);
  return hModule;
}

void* CDemandLoadedModule::Symbol(const char* pszName) {
  void* hModule = Handle();
  return hModule ? dlsym(hModule, pszName) : nullptr;
}
