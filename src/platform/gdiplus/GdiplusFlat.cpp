/*
 * Opens the GDI+ module found next to the module holding this code, and caches the table that its
 * exported function returns. Only a non-null table is cached, so a failed start is tried again on
 * the next call.
 */
#include "platform/gdiplus/GdiplusFlat.h"

#include "platform/system/DemandLoadedModule.h"
#include "platform/system/ProcessInfo.h"

namespace Gdiplus {

const GdiplusFlatApi* GdiplusFlat() {
  static CDemandLoadedModule module(FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&GdiplusFlat))),
                                    kGdiplusModuleFileName);
  static std::atomic<const GdiplusFlatApi*> api{nullptr};
  if (const GdiplusFlatApi* p = api.load(std::memory_order_acquire)) return p;
  auto pfn = reinterpret_cast<PFN_GdiplusFlatApi>(module.Symbol(kGdiplusFlatApiName));
  const GdiplusFlatApi* p = pfn ? pfn() : nullptr;
  // The release store pairs with the acquire load above, so a thread that sees the pointer also
  // sees the table it points to.
  if (p) api.store(p, std::memory_order_release);
  return p;
}

}  // namespace Gdiplus
