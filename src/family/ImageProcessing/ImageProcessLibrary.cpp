#include "family/ImageProcessing/ImageProcessLibrary.h"

#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "platform/system/DemandLoadedModule.h"
#include "platform/system/ProcessInfo.h"

namespace ImageProcess {
namespace {

// An object of the module that holds this code, to find its folder by.
const char kThisModule = 0;

}  // namespace

// The module is looked for next to the module that holds this code. When it
// cannot be opened, creation fails as the library's start-up failing would
// (E_FAIL), and the next creation tries again.
HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  static CDemandLoadedModule module(FolderOfPath(GetModulePath(&kThisModule)),
                                    kImageProcessModuleFileName);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto pfn = reinterpret_cast<PFN_CreateInstance>(module.Symbol(kCreateInstanceName));
  return pfn ? pfn(rclsid, pUnkOuter, dwClsContext, riid, ppv) : E_FAIL;
}

}  // namespace ImageProcess
