/*
 * Finds libwmvcore.so and opens it with dlopen, then forwards WMCreateSyncReader to the module's
 * export. When a test folder is set under its mutex, that folder is the only place looked in.
 * Otherwise the folder of the module holding this code is tried first, then the bare file name,
 * which dlopen resolves on the loader's search path.
 */
#include "platform/wmf/WMVCore.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "platform/system/ProcessInfo.h"

namespace {

constexpr unsigned long kErrorModNotFound = 126;  // ERROR_MOD_NOT_FOUND

std::mutex g_folderLock;
std::string g_strTestFolder;  // under g_folderLock

std::string TestFolder() {
  std::lock_guard<std::mutex> guard(g_folderLock);
  return g_strTestFolder;
}

void* OpenModule(const std::string& strPath) {
  // Kept mapped after the last reference is given back (see the header).
  return dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace

void* LoadWMVCoreLibrary() {
  const std::string strTestFolder = TestFolder();
  // This branch has no fallback, so a test folder without the file gives null, just as a machine
  // without the runtime does.
  if (!strTestFolder.empty()) return OpenModule(strTestFolder + kWMVCoreModuleFileName);
  const std::string strFolder = FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&LoadWMVCoreLibrary)));
  void* hModule = OpenModule(strFolder + kWMVCoreModuleFileName);
  return hModule ? hModule : OpenModule(kWMVCoreModuleFileName);
}

void FreeWMVCoreLibrary(void* hModule) {
  if (hModule) dlclose(hModule);
}

HRESULT WMCreateSyncReader(IUnknown* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader) {
  if (!ppSyncReader) return E_POINTER;
  *ppSyncReader = nullptr;
  void* hModule = LoadWMVCoreLibrary();
  if (!hModule) return HRESULT_FROM_WIN32(kErrorModNotFound);
  auto pfnCreate = reinterpret_cast<PFN_WMCreateSyncReader>(dlsym(hModule, kWMCreateSyncReaderName));
  // A module without the export gives E_NOTIMPL.
  const HRESULT hr = pfnCreate ? pfnCreate(pUnkCert, dwRights, ppSyncReader) : E_NOTIMPL;
  // The reference is given back at once; a reader it created stays usable because the module is
  // never unmapped.
  FreeWMVCoreLibrary(hModule);
  return hr;
}

void SetWMVCoreFolderForTesting(std::string folder) {
  std::lock_guard<std::mutex> guard(g_folderLock);
  g_strTestFolder = std::move(folder);
}
