// The component module: its module object, object map and exported entry
// points. The platform's runtime finds DllGetClassObject in the loaded module
// and asks it for the class objects of the extractor and the store.
#include "IKVThumbnailIconStore.h"
#include "KVThumbnailIconExtractor.h"
#include "KVThumbnailIconStore.h"
#include "platform/com/AtlDllModule.h"
#include "platform/com/DllEntry.h"

namespace {

// The extractor may be aggregated into an outer object; the store may not.
constexpr ObjectMapEntry kObjectMap[] = {
    ObjectMapEntryFor<CKVThumbnailIconExtractor, Aggregation::Allowed>(CLSID_KVThumbnailIconExtractor),
    ObjectMapEntryFor<CKVThumbnailIconStore, Aggregation::NotAllowed>(CLSID_KVThumbnailIconStore),
};

class CKVThumbnailIconsGenModule : public CAtlDllModule {
 public:
  CKVThumbnailIconsGenModule() : CAtlDllModule(kObjectMap) {}
};

CKVThumbnailIconsGenModule g_module;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

// The module registers no install handlers: nothing to run, nothing changed.
extern "C" HRESULT DllInstall(BOOL, LPCWSTR) { return S_OK; }
