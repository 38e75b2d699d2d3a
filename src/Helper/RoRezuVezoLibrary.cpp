/*
 * Loads the metadata library with dlopen and resolves its three entry points once, in the
 * singleton's constructor; the free functions route through that singleton. Each call first checks
 * that all three symbols resolved, so a library missing any of them behaves like no library.
 */
#include "Helper/RoRezuVezoLibrary.h"

#include <dlfcn.h>

#include <string>

namespace RoRezuVezo {
namespace {

// The folder of the module that holds this code, with a trailing slash.
std::string ThisModuleFolder() {
  Dl_info info{};
  // dladdr on one of this module's own functions gives the path of the shared object holding it; a
  // failure gives an empty folder, so the first dlopen uses the bare file name.
  if (!dladdr(reinterpret_cast<void*>(&ThisModuleFolder), &info) || !info.dli_fname) return {};
  const std::string strPath = info.dli_fname;
  const size_t slash = strPath.rfind('/');
  // A path without a slash also gives an empty folder.
  return slash == std::string::npos ? std::string() : strPath.substr(0, slash + 1);
}

void* LoadRoRezuVezo() {
  void* hModule = dlopen((ThisModuleFolder() + kLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  return hModule ? hModule : dlopen(kLibraryFileName, RTLD_NOW | RTLD_LOCAL);
}

template <class PFN>
PFN Resolve(void* hModule, const char* pszName) {
  return hModule ? reinterpret_cast<PFN>(dlsym(hModule, pszName)) : nullptr;
}

}  // namespace

CRoRezuVezoLibrary::CRoRezuVezoLibrary() {
  void* hModule = LoadRoRezuVezo();
  m_pfnGetMetaDataHandler2 = Resolve<PFN_GetMetaDataHandler2>(hModule, kGetMetaDataHandler2);
  m_pfnReleaseMetaDataHandler2 = Resolve<PFN_ReleaseMetaDataHandler2>(hModule, kReleaseMetaDataHandler2);
  m_pfnGetMimeTypeDictionary = Resolve<PFN_GetMimeTypeDictionary>(hModule, kGetMimeTypeDictionary);
}

const CRoRezuVezoLibrary& CRoRezuVezoLibrary::Instance() {
  // A function-local static is built on the first call, and C++ makes that initialization happen
  // once even across threads.
  static const CRoRezuVezoLibrary library;
  return library;
}

IMetaDataHandler* CRoRezuVezoLibrary::GetMetaDataHandler2() const {
  return IsLoaded() ? m_pfnGetMetaDataHandler2() : nullptr;
}

void CRoRezuVezoLibrary::ReleaseMetaDataHandler2(IMetaDataHandler* pHandler) const {
  // Null handlers are not passed to the library.
  if (IsLoaded() && pHandler) m_pfnReleaseMetaDataHandler2(pHandler);
}

IMimeTypeDictionary* CRoRezuVezoLibrary::GetMimeTypeDictionary() const {
  return IsLoaded() ? m_pfnGetMimeTypeDictionary() : nullptr;
}

IMetaDataHandler* GetMetaDataHandler2() { return CRoRezuVezoLibrary::Instance().GetMetaDataHandler2(); }

void ReleaseMetaDataHandler2(IMetaDataHandler* pHandler) {
  CRoRezuVezoLibrary::Instance().ReleaseMetaDataHandler2(pHandler);
}

IMimeTypeDictionary* GetMimeTypeDictionary() { return CRoRezuVezoLibrary::Instance().GetMimeTypeDictionary(); }

}  // namespace RoRezuVezo
