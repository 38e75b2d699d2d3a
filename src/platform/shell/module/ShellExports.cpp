// What the shell module exports: the allocator and the desktop folder, which
// the namespace's callers reach through SHGetMalloc and SHGetDesktopFolder,
// and SHCreateItemFromParsingName, which they look up by name.
#include <mutex>

#include "platform/shell/module/ShellAllocator.h"
#include "platform/shell/module/ShellFolder.h"
#include "platform/shell/module/ShellItem.h"
#include "platform/system/GLibMessageRoute.h"
#include "platform/system/TextConversion.h"

#define KV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// GLib and GIO (MIME types, key files, the thumbnailers' processes) report
// through GLib's log: their messages go to the runtime log from the first
// call into the module on.
void RouteShellLibraryMessages() {
  static std::once_flag once;
  std::call_once(once, RouteGLibOwnMessages);
}

}  // namespace

KV_SHELL_EXPORT HRESULT KVShellGetMalloc(IMalloc** ppMalloc) {
  RouteShellLibraryMessages();
  if (!ppMalloc) return E_POINTER;
  *ppMalloc = &CShellAllocator::Instance();
  return S_OK;
}

KV_SHELL_EXPORT HRESULT KVShellGetDesktopFolder(IShellFolder** ppshf) {
  RouteShellLibraryMessages();
  return CShellFolder::Create({}, ppshf);
}

KV_SHELL_EXPORT HRESULT SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv) {
  RouteShellLibraryMessages();
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pszPath) return E_INVALIDARG;
  try {
    return CShellItem::Create(Utf8FromWide(pszPath), riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
