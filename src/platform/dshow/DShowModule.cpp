/*
 * Loads the filters module at most once per process, looking first in the folder of the module
 * that holds this code and then by bare name on the loader's search path.
 */
#include "platform/dshow/DShowModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/system/ProcessInfo.h"

namespace {

constexpr const char* kFiltersModuleFileName = "libTarnFilters.so";

bool LoadModules() {
  const std::string strFolder = FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&LoadDirectShowModules)));
  void* hModule = dlopen((strFolder + kFiltersModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!hModule) hModule = dlopen(kFiltersModuleFileName, RTLD_NOW | RTLD_LOCAL);
  return hModule != nullptr;  // kept loaded
}

}  // namespace

HRESULT LoadDirectShowModules() {
  static std::once_flag once;
  static bool bLoaded = false;
  // call_once makes concurrent first calls wait for a single attempt, and a failure is cached, so
  // later calls never retry.
  std::call_once(once, [] { bLoaded = LoadModules(); });
  return bLoaded ? S_OK : E_NOTIMPL;
}
