#include "family/RoRezuVezo/MediaModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace RoRezuVezo {
namespace {

// The folder of the module that holds this code, with a trailing slash.
std::string ThisModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ThisModuleFolder), &info) || !info.dli_fname) return {};
  std::string strPath = info.dli_fname;
  const size_t slash = strPath.rfind('/');
  return slash == std::string::npos ? std::string() : strPath.substr(0, slash + 1);
}

PFN_ReadMediaMetaData LoadReader() {
  void* hModule = dlopen((ThisModuleFolder() + kMediaModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!hModule) hModule = dlopen(kMediaModuleFileName, RTLD_NOW | RTLD_LOCAL);
  if (!hModule) return nullptr;
  // Kept loaded: libavformat and TagLib keep process-wide state.
  return reinterpret_cast<PFN_ReadMediaMetaData>(dlsym(hModule, kReadMediaMetaData));
}

}  // namespace

HRESULT CMediaModule::Read(const SMediaReadRequest& request) {
  static std::once_flag once;
  static PFN_ReadMediaMetaData pfnRead = nullptr;
  std::call_once(once, [] { pfnRead = LoadReader(); });
  return pfnRead ? pfnRead(&request) : E_NOTIMPL;
}

}  // namespace RoRezuVezo
