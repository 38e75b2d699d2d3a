// What the shell module exports: the allocator and the desktop folder, which
// the namespace's callers reach through SHGetMalloc and SHGetDesktopFolder,
// and SHCreateItemFromParsingName, which they look up by name.
#include "platform/shell/module/ShellAllocator.h"
#include "platform/shell/module/ShellFolder.h"
#include "platform/shell/module/ShellItem.h"
#include "platform/system/TextConversion.h"

#define KV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

KV_SHELL_EXPORT HRESULT KVShellGetMalloc(IMalloc** ppMalloc) {
  if (!ppMalloc) return E_POINTER;
  *ppMalloc = &CShellAllocator::Instance();
  return S_OK;
}

KV_SHELL_EXPORT HRESULT KVShellGetDesktopFolder(IShellFolder** ppshf) { return CShellFolder::Create({}, ppshf); }

KV_SHELL_EXPORT HRESULT SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pszPath) return E_INVALIDARG;
  try {
    return CShellItem::Create(Utf8FromWide(pszPath), riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
