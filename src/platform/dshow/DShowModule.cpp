#include "platform/dshow/DShowModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

constexpr const char* kFiltersModuleFileName = "libTarnFilters.so";

// The folder of the module that holds this code, with a trailing slash.
std::string ThisModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ThisModuleFolder), &info) || !info.dli_fname) return {};
  std::string strPath = info.dli_fname;
  const size_t slash = strPath.rfind('/');
  return slash == std::string::npos ? std::string() : strPath.substr(0, slash + 1);
}

bool LoadModules() {
  void* hModule = dlopen((ThisModuleFolder() + kFiltersModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!hModule) hModule = dlopen(kFiltersModuleFileName, RTLD_NOW | RTLD_LOCAL);
  return hModule != nullptr;  // kept loaded
}

}  // namespace

HRESULT LoadDirectShowModules() {
  static std::once_flag once;
  static bool bLoaded = false;
  std::call_once(once, [] { bLoaded = LoadModules(); });
  return bLoaded ? S_OK : E_NOTIMPL;
}
