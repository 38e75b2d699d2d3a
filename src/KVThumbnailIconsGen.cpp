// The component module: its module object, object map, resources and
// exported entry points. The runtime finds DllGetClassObject in the module
// (loaded, or loaded for a class registered in the registry or a manifest)
// and asks it for the class objects of the extractor and the store.
#include "IKVThumbnailIconStore.h"
#include "KVProxyStubFactory.h"
#include "KVThumbnailIconExtractor.h"
#include "KVThumbnailIconStore.h"
#include "platform/com/AtlDllModule.h"
#include "platform/com/DllEntry.h"
#include "platform/com/Guid.h"
#include "platform/com/ModuleResources.h"
#include "platform/com/registrar/ModuleRegistrar.h"
#include "platform/com/registrar/SystemLocaleScope.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/TextConversion.h"

// {6B1F0D55-3C4A-4E8B-9A57-1D2C3E4F5A61}
inline constexpr GUID APPID_KVThumbnailIconsGen{
    0x6B1F0D55, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};

namespace {

// Registration scripts (resources of type "REGISTRY").
constexpr int IDR_KVTHUMBNAILICONSGEN = 101;
constexpr int IDR_KVTHUMBNAILICONSTORE = 102;
constexpr int IDR_KVTHUMBNAILICONEXTRACTOR = 103;

// The extractor may be aggregated into an outer object; the store may not.
constexpr ObjectMapEntry kObjectMap[] = {
    ObjectMapEntryFor<CKVThumbnailIconExtractor, Aggregation::Allowed>(CLSID_KVThumbnailIconExtractor,
                                                                       IDR_KVTHUMBNAILICONEXTRACTOR),
    ObjectMapEntryFor<CKVThumbnailIconStore, Aggregation::NotAllowed>(CLSID_KVThumbnailIconStore,
                                                                     IDR_KVTHUMBNAILICONSTORE),
};

class CKVThumbnailIconsGenModule : public CAtlDllModule {
 public:
  CKVThumbnailIconsGenModule() : CAtlDllModule(kObjectMap) {}

  void AddCommonRGSReplacements(CRegObject& registrar) override {
    registrar.AddReplacement(L"APPID", GuidToString(APPID_KVThumbnailIconsGen));
  }

  // The module's own file, links resolved.
  std::wstring ModulePath() const { return WideFromUtf8(GetModulePath(this)); }
};

CKVThumbnailIconsGenModule g_module;

CModuleRegistrar ModuleRegistrar() { return CModuleRegistrar(g_module, ModuleResources(), g_module.ModulePath()); }

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  const HRESULT hr = CKVProxyStubFactory::GetClassObject(rclsid, riid, ppv);
  if (hr == S_OK) return hr;
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() {
  if (CKVProxyStubFactory::HoldsObjects()) return S_FALSE;
  return g_module.DllCanUnloadNow();
}

extern "C" HRESULT DllRegisterServer() {
  CModuleRegistrar registrar = ModuleRegistrar();
  HRESULT hr = S_OK;
  {
    CSystemLocaleScope locale;
    const std::wstring appId = GuidToString(APPID_KVThumbnailIconsGen);
    const CModuleRegistrar::Replacement appIdReplacement[] = {{L"APPID", appId}};
    hr = registrar.UpdateRegistryFromResource(IDR_KVTHUMBNAILICONSGEN, true, appIdReplacement);
    if (SUCCEEDED(hr)) hr = registrar.UpdateClassesRegistry(true);
  }
  if (FAILED(hr)) return hr;
  return CKVProxyStubFactory::Register(CRegistryFile::FromEnvironment(), g_module.ModulePath());
}

extern "C" HRESULT DllUnregisterServer() {
  CModuleRegistrar registrar = ModuleRegistrar();
  HRESULT hr = S_OK;
  {
    CSystemLocaleScope locale;
    hr = registrar.UpdateClassesRegistry(false);
    if (SUCCEEDED(hr)) hr = registrar.UpdateRegistryFromResource(IDR_KVTHUMBNAILICONSGEN, false);
  }
  if (FAILED(hr)) return hr;
  // As the proxy/stub's own unregistration does: written once more, then
  // removed, so that a partial registration goes too.
  const CRegistryFile file = CRegistryFile::FromEnvironment();
  hr = CKVProxyStubFactory::Register(file, g_module.ModulePath());
  if (SUCCEEDED(hr)) hr = CKVProxyStubFactory::Unregister(file, g_module.ModulePath());
  return hr;
}

// The module registers no install handlers: nothing to run, nothing changed.
extern "C" HRESULT DllInstall(BOOL, LPCWSTR) { return S_OK; }
