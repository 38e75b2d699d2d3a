/*
 * Serves the module's proxy/stub class object as one process-wide instance that hands out
 * interpreted proxies and stubs built from the generated method tables. It counts client
 * references in m_cRef and live proxies and stubs in m_cLive, and HoldsObjects reads both.
 * Registration builds a registrar script from kInterfaces and runs it with %Module% replaced by
 * the quoted module path; the same script serves both registering and unregistering.
 */
#include "KVProxyStubFactory.h"

#include "IKVThumbnailIconExtractor.h"
#include "KVProxyStubTables.h"
#include "IKVThumbnailIconStore.h"
#include "platform/com/Guid.h"
#include "platform/com/registrar/RegObject.h"

namespace {

// The marshalled interfaces in the proxy/stub's order, with their method
// counts (IUnknown's three included).
struct SProxiedInterface {
  const IID* piid;
  const wchar_t* pszName;
  // Counts include IUnknown's three: the store's six own methods make 9.
  int nMethods;
};
constexpr SProxiedInterface kInterfaces[] = {
    {&IID_IKVThumbnailIconStore, L"IKVThumbnailIconStore", 9},
    {&IID_IKVThumbnailIconExtractor, L"IKVThumbnailIconExtractor", 5},
    {&IID_IKVThumbnailIconExtractor_old, L"IKVThumbnailIconExtractor_old", 4},
};

std::wstring RegistrationScript() {
  // Every interface key points at this one proxy/stub class, whose id equals the store interface's
  // id.
  const std::wstring clsid = GuidToString(CLSID_KVThumbnailIconsGenPS);
  std::wstring script = L"HKCR\n{\n NoRemove Interface\n {\n";
  for (const SProxiedInterface& entry : kInterfaces) {
    // In the registrar script, ForceRemove replaces each interface key whole on register, while
    // NoRemove keeps the shared Interface and CLSID parents on unregister.
    script += L"  ForceRemove " + GuidToString(*entry.piid) + L" = s '" + entry.pszName + L"'\n  {\n";
    script += L"   ProxyStubClsid32 = s '" + clsid + L"'\n";
    script += L"   NumMethods = s '" + std::to_wstring(entry.nMethods) + L"'\n  }\n";
  }
  script += L" }\n NoRemove CLSID\n {\n  ForceRemove " + clsid + L" = s 'PSFactoryBuffer'\n  {\n";
  // %Module% stays a placeholder here; Update supplies its value.
  script += L"   InprocServer32 = s '%Module%'\n   {\n    val ThreadingModel = s 'Both'\n   }\n  }\n }\n}\n";
  return script;
}

}  // namespace

CKVProxyStubFactory& CKVProxyStubFactory::Instance() {
  static CKVProxyStubFactory factory;
  return factory;
}

HRESULT CKVProxyStubFactory::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  // *ppv is cleared before the class check, so a refused call still leaves a null out-pointer.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_KVThumbnailIconsGenPS) return CLASS_E_CLASSNOTAVAILABLE;
  // QueryInterface adds the reference the caller must later release.
  return Instance().QueryInterface(riid, ppv);
}

bool CKVProxyStubFactory::HoldsObjects() {
  CKVProxyStubFactory& factory = Instance();
  return factory.m_cRef.load() != 0 || factory.m_cLive.load() != 0;
}

HRESULT CKVProxyStubFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPSFactoryBuffer) return E_NOINTERFACE;
  *ppv = static_cast<IPSFactoryBuffer*>(this);
  // The factory is a function-local static, so this only counts references; Release never destroys
  // it.
  AddRef();
  return S_OK;
}

HRESULT CKVProxyStubFactory::CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) {
  // The address of m_cLive is passed along with the tables; that counter is the one HoldsObjects
  // reads.
  return RpcProxyStub::CreateProxy(KVProxyStubTables::Entries(), KVProxyStubTables::EntryCount(), &m_cLive,
                                   pUnkOuter, riid, ppProxy, ppv);
}

HRESULT CKVProxyStubFactory::CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) {
  return RpcProxyStub::CreateStub(KVProxyStubTables::Entries(), KVProxyStubTables::EntryCount(), &m_cLive, riid,
                                  pUnkServer, ppStub);
}

HRESULT CKVProxyStubFactory::Register(const CRegistryFile& file, const std::wstring& modulePath) {
  return Update(file, modulePath, true);
}

HRESULT CKVProxyStubFactory::Unregister(const CRegistryFile& file, const std::wstring& modulePath) {
  return Update(file, modulePath, false);
}

HRESULT CKVProxyStubFactory::Update(const CRegistryFile& file, const std::wstring& modulePath, bool bRegister) {
  CRegObject registrar(file);
  // The quoted path replaces %Module%, so it ends up as the InprocServer32 value.
  registrar.AddReplacement(L"Module", CRegObject::Quote(modulePath));
  const std::wstring script = RegistrationScript();
  return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
}
