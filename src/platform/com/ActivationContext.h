// Activation contexts: classes served side by side, named by manifests
// rather than by the registry. A manifest's <file name="X.dll"> lists the
// <comClass clsid="…"/> entries that the library serves; the file is the
// library libX.so in the manifest's folder. Its
// <dependency><dependentAssembly><assemblyIdentity name="N"/> entries take in
// N.manifest (or N/N.manifest) from the same folder.
//
// A thread activates a context made from a manifest file; the process has a
// default context from the manifest beside its executable ("<exe>.manifest")
// when there is one. Activation looks in the thread's active contexts, the
// latest first, then in the default one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Guid.h"

using HANDLE = void*;
using ULONG_PTR = std::uintptr_t;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);

struct ACTCTXW {
  ULONG cbSize;     // sizeof(ACTCTXW)
  DWORD dwFlags;    // none are used
  LPCWSTR lpSource; // the manifest file
};

// INVALID_HANDLE_VALUE when the manifest cannot be read or is no manifest.
KV_COM_API HANDLE CreateActCtxW(const ACTCTXW* pActCtx);
KV_COM_API void AddRefActCtx(HANDLE hActCtx);
KV_COM_API void ReleaseActCtx(HANDLE hActCtx);
// Pushes the context on the calling thread's stack; the cookie names it.
KV_COM_API BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
// Pops the context the cookie names (and any activated after it).
KV_COM_API BOOL DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);

namespace ActivationContext {

// The library that the active contexts name for rclsid; empty when none does.
std::string ServerOf(REFCLSID rclsid);

}  // namespace ActivationContext
