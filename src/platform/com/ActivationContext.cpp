/*
 * Keeps activation contexts as reference-counted manifests, and the handle is the context pointer.
 * ActivateActCtx pushes a context with a new cookie and a reference onto the calling thread's
 * stack. DeactivateActCtx pops back through a cookie, releasing those references. ServerOf asks
 * the stack's manifests first, then the executable's.
 */
#include "platform/com/ActivationContext.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#include "platform/com/Manifest.h"
#include "platform/registry/RegText.h"

namespace {

struct SActCtx {
  // Starts at 1 for the reference the creator's handle holds; ReleaseActCtx deletes the context
  // when the count reaches zero.
  std::atomic<LONG> cRef{1};
  CManifest manifest;
};

struct SActivation {
  ULONG_PTR cookie;
  SActCtx* pContext;  // holds a reference
};

thread_local std::vector<SActivation> t_activations;
// Process-wide and starting at 1, so cookies stay distinct across threads.
std::atomic<ULONG_PTR> g_nextCookie{1};

// The manifest beside the executable, read once.
const CManifest* DefaultManifest() {
  static const std::optional<CManifest> manifest = [] {
    char path[PATH_MAX];
    // One byte is kept spare and readlink adds no NUL, so n alone bounds the string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // The lambda runs once, so a failed read leaves the process with no default manifest for good.
    if (n <= 0) return std::optional<CManifest>();
    return CManifest::Load(std::string(path, static_cast<std::size_t>(n)) + ".manifest");
  }();
  return manifest ? &*manifest : nullptr;
}

}  // namespace

HANDLE CreateActCtxW(const ACTCTXW* pActCtx) {
  if (!pActCtx || pActCtx->cbSize < sizeof(ACTCTXW) || !pActCtx->lpSource) return INVALID_HANDLE_VALUE;
  const std::optional<std::string> source = RegText::ToUtf8(pActCtx->lpSource);
  if (!source) return INVALID_HANDLE_VALUE;
  std::optional<CManifest> manifest = CManifest::Load(*source);
  if (!manifest) return INVALID_HANDLE_VALUE;
  auto* pContext = new SActCtx;
  pContext->manifest = std::move(*manifest);
  return pContext;
}

void AddRefActCtx(HANDLE hActCtx) {
  if (hActCtx && hActCtx != INVALID_HANDLE_VALUE) ++static_cast<SActCtx*>(hActCtx)->cRef;
}

void ReleaseActCtx(HANDLE hActCtx) {
  if (!hActCtx || hActCtx == INVALID_HANDLE_VALUE) return;
  auto* pContext = static_cast<SActCtx*>(hActCtx);
  if (--pContext->cRef == 0) delete pContext;
}

BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
  if (!lpCookie || !hActCtx || hActCtx == INVALID_HANDLE_VALUE) return FALSE;
  AddRefActCtx(hActCtx);
  *lpCookie = g_nextCookie++;
  t_activations.push_back({*lpCookie, static_cast<SActCtx*>(hActCtx)});
  return TRUE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR ulCookie) {
  auto it = std::find_if(t_activations.begin(), t_activations.end(),
                         [&](const SActivation& a) { return a.cookie == ulCookie; });
  if (it == t_activations.end()) return FALSE;
  // Releases every entry from the cookie's to the top: with cookies 3, 5 and 8 active,
  // deactivating 5 releases 5 and 8.
  for (auto pop = it; pop != t_activations.end(); ++pop) ReleaseActCtx(pop->pContext);
  t_activations.erase(it, t_activations.end());
  return TRUE;
}

namespace ActivationContext {

std::string ServerOf(REFCLSID rclsid) {
  for (auto it = t_activations.rbegin(); it != t_activations.rend(); ++it) {
    // Searches from the newest activation; a manifest that names no server gives an empty string
    // and the search goes on.
    std::string server = it->pContext->manifest.ServerOf(rclsid);
    if (!server.empty()) return server;
  }
  const CManifest* pDefault = DefaultManifest();
  return pDefault ? pDefault->ServerOf(rclsid) : std::string();
}

}  // namespace ActivationContext
