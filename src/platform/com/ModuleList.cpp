#include "platform/com/ModuleList.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

namespace {

int CollectPath(dl_phdr_info* info, size_t, void* data) {
  // The main program and the vDSO have no file name here.
  if (info->dlpi_name && info->dlpi_name[0])
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  return 0;
}

}  // namespace

CModuleList::CModuleList() {
  // The loader's list is walked first and opened afterwards, so that no
  // loader call runs while dl_iterate_phdr holds the loader's lock.
  for (const std::string& path : LoadedPaths()) AddModule(path);
}

CModuleList::~CModuleList() {
  for (void* handle : m_handles) dlclose(handle);
}

std::vector<std::string> CModuleList::LoadedPaths() {
  std::vector<std::string> paths;
  dl_iterate_phdr(&CollectPath, &paths);
  return paths;
}

void CModuleList::AddModule(const std::string& path) {
  // RTLD_NOLOAD: a module unloaded since the walk is skipped, not reloaded.
  void* handle = dlopen(path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  if (!handle) return;
  m_handles.push_back(handle);
  // dlsym also searches the module's dependencies, so a getter may be found
  // through several modules: each is asked once.
  auto getter = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  if (getter && std::find(m_getters.begin(), m_getters.end(), getter) == m_getters.end())
    m_getters.push_back(getter);
}
