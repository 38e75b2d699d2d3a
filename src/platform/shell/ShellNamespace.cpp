/*
 * Forwards SHGetMalloc and SHGetDesktopFolder to functions the shell module exports, loading it
 * once from this module's folder; out-pointers are cleared first and a missing export gives
 * E_FAIL.
 */
#include "platform/shell/ShellNamespace.h"

#include "platform/system/DemandLoadedModule.h"
#include "platform/system/ProcessInfo.h"

namespace {

// The shell module, next to the module that holds this code.
void* ShellSymbol(const char* pszName) {
  // ShellSymbol's own address locates the module that contains this code.
  static CDemandLoadedModule module(FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&ShellSymbol))),
                                    kShellModuleFileName);
  return module.Symbol(pszName);
}

}  // namespace

HRESULT SHGetMalloc(IMalloc** ppMalloc) {
  if (!ppMalloc) return E_POINTER;
  *ppMalloc = nullptr;
  auto pfn = reinterpret_cast<PFN_KVShellGetMalloc>(ShellSymbol(kShellGetMallocName));
  return pfn ? pfn(ppMalloc) : E_FAIL;
}

HRESULT SHGetDesktopFolder(IShellFolder** ppshf) {
  if (!ppshf) return E_POINTER;
  *ppshf = nullptr;
  auto pfn = reinterpret_cast<PFN_KVShellGetDesktopFolder>(ShellSymbol(kShellGetDesktopFolderName));
  return pfn ? pfn(ppshf) : E_FAIL;
}
