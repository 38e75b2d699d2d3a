// The component module as the runtime and installers see it: its exported
// entry points, class objects, unloading, and what registration writes into
// the registry file and takes out again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "platform/com/Bstr.h"
#include "platform/com/Com.h"
#include "platform/com/ProxyStub.h"
#include "platform/registry/RegDocument.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

namespace fs = std::filesystem;

namespace {

using PFNHRESULT = HRESULT (*)();
using PFNINSTALL = HRESULT (*)(BOOL, LPCWSTR);

// Keys the registration is expected to write. The proxy/stub class and the store interface share
// one GUID, so the interface's ProxyStubClsid32 names that class.
const std::wstring kAppId = L"{6B1F0D55-3C4A-4E8B-9A57-1D2C3E4F5A61}";
const std::wstring kExtractorKey = L"HKEY_CLASSES_ROOT\\CLSID\\{6B1F0D50-3C4A-4E8B-9A57-1D2C3E4F5A61}";
const std::wstring kStoreKey = L"HKEY_CLASSES_ROOT\\CLSID\\{6B1F0D51-3C4A-4E8B-9A57-1D2C3E4F5A61}";
const std::wstring kProxyStubKey = L"HKEY_CLASSES_ROOT\\CLSID\\{6B1F0D54-3C4A-4E8B-9A57-1D2C3E4F5A61}";
const std::wstring kStoreInterfaceKey = L"HKEY_CLASSES_ROOT\\Interface\\{6B1F0D54-3C4A-4E8B-9A57-1D2C3E4F5A61}";

// Each test gets its own temporary folder, a registry file inside it, and a freshly loaded module.
// That way registration and lock counts never carry over from one test to the next.
class ComponentModule : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after the call the buffer holds the path of the
    // folder it created.
    char pattern[] = "/tmp/kv-module-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // These are set before the module is loaded or called, so every registry read and write in the
    // test goes to the file that Registry() later loads from this folder.
    setenv("KV_REGISTRY", (m_folder / "registry.reg").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    m_path = fs::path(KV_BIN_DIR) / "libKVThumbnailIconsGen.so";
    // RTLD_NOW resolves every symbol at load time, so an unresolved import fails here, with
    // dlerror's text, rather than at a later call.
    m_hModule = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_hModule, nullptr) << dlerror();
    m_getClassObject = Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
    m_canUnloadNow = Export<PFNHRESULT>("DllCanUnloadNow");
    ASSERT_NE(m_getClassObject, nullptr);
    ASSERT_NE(m_canUnloadNow, nullptr);
  }
  // The check ensures no test leaves a lock behind. It is skipped when a test has closed the
  // module itself and cleared m_hModule, since m_canUnloadNow would then point into unloaded code.
  void TearDown() override {
    if (m_hModule) {
      EXPECT_EQ(m_canUnloadNow(), S_OK) << "a lock of the module is left";
    }
    fs::remove_all(m_folder);
  }

  template <class T>
  T Export(const char* name) {
    return reinterpret_cast<T>(dlsym(m_hModule, name));
  }
  // The object is created the way a client would create it, through the class factory. The CComPtr
  // releases the factory on return, so only the created object keeps the module locked.
  template <class T>
  HRESULT Create(REFCLSID clsid, IUnknown* pOuter, REFIID riid, T** pp) {
    CComPtr<IClassFactory> factory;
    HRESULT hr = m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(pOuter, riid, reinterpret_cast<void**>(pp));
  }
  // The file is reloaded on every call, so the result reflects the latest registration. EXPECT is
  // used because ASSERT cannot appear in a function that returns a value.
  CRegDocument Registry() const {
    CRegDocument doc;
    EXPECT_EQ(CRegistryFile(m_folder / "registry.reg").Load(&doc), ERROR_SUCCESS);
    return doc;
  }
  static std::wstring Text(const CRegDocument& doc, const std::wstring& key, const std::wstring& name = L"") {
    const RegValue* pValue = doc.FindValue(key, name);
    return pValue ? pValue->text : L"<none>";
  }

  fs::path m_folder;
  fs::path m_path;
  void* m_hModule = nullptr;
  LPFNGETCLASSOBJECT m_getClassObject = nullptr;
  PFNHRESULT m_canUnloadNow = nullptr;
};

TEST_F(ComponentModule, ClassObjectsAnswerOnlyTheirClasses) {
  // pv starts non-null so that the test sees the failing call clear the out pointer.
  void* pv = reinterpret_cast<void*>(1);
  constexpr CLSID kUnknown{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(m_getClassObject(kUnknown, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
  // A known class with a null out pointer is rejected with E_POINTER before any factory is handed
  // out.
  EXPECT_EQ(m_getClassObject(CLSID_KVThumbnailIconStore, IID_IClassFactory, nullptr), E_POINTER);
  // The proxy/stub class answers as a proxy/stub factory and keeps the
  // module loaded while held.
  CComPtr<IPSFactoryBuffer> ps;
  // The proxy/stub class object is requested by the store interface's IID, not by a CLSID.
  ASSERT_EQ(m_getClassObject(IID_IKVThumbnailIconStore, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&ps)), S_OK);
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  ps.Release();
  EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(ComponentModule, AggregationOnlyOfTheExtractorAndOnlyAsIUnknown) {
  struct COuter : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } outer;
  IUnknown* pUnk = nullptr;
  // The store refuses any outer object. The extractor accepts one only when IUnknown is requested,
  // and refuses any other IID.
  EXPECT_EQ(Create(CLSID_KVThumbnailIconStore, &outer, IID_IUnknown, &pUnk), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pUnk, nullptr);
  IKVThumbnailIconExtractor* pExtractor = nullptr;
  EXPECT_EQ(Create(CLSID_KVThumbnailIconExtractor, &outer, IID_IKVThumbnailIconExtractor, &pExtractor),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(Create(CLSID_KVThumbnailIconExtractor, &outer, IID_IUnknown, &pUnk), S_OK);
  // The aggregated inner object counts as a lock just like a standalone object.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  pUnk->Release();
}

TEST_F(ComponentModule, ObjectsAndStreamsKeepTheModuleLoaded) {
  CComPtr<IKVThumbnailIconExtractor> extractor;
  ASSERT_EQ(Create(CLSID_KVThumbnailIconExtractor, nullptr, IID_IKVThumbnailIconExtractor, &extractor), S_OK);
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  CComPtr<IStream> stream;
  CComBSTR uri((fs::path(KV_SOURCE_DIR) / "samples/sample-photo.jpg").wstring());
  ASSERT_EQ(extractor->ExtractThumbnail(uri, nullptr, 64, 0, &stream), S_OK);
  extractor.Release();
  // The stream outlives the extractor that made it and still holds the module on its own.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "a stream of the module is alive";
  stream.Release();
  EXPECT_EQ(m_canUnloadNow(), S_OK);
  // A client's LockServer holds it too.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(m_getClassObject(CLSID_KVThumbnailIconStore, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "a client holds a class object";
  factory->LockServer(TRUE);
  factory.Release();
  // LockServer(TRUE) survives the release of the factory. A second factory is fetched only to undo
  // the lock, so that TearDown sees S_OK.
  EXPECT_EQ(m_canUnloadNow(), S_FALSE);
  ASSERT_EQ(m_getClassObject(CLSID_KVThumbnailIconStore, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->LockServer(FALSE);
}

TEST_F(ComponentModule, RegistrationWritesTheClassesAndTheProxyStub) {
  auto install = Export<PFNINSTALL>("DllInstall");
  ASSERT_NE(install, nullptr);
  // DllInstall succeeds with either flag and any command line, yet writes nothing, so the registry
  // file must still be absent afterwards.
  EXPECT_EQ(install(TRUE, L"anything"), S_OK);
  EXPECT_EQ(install(FALSE, nullptr), S_OK);
  EXPECT_FALSE(fs::exists(m_folder / "registry.reg")) << "DllInstall changed the registry";

  ASSERT_EQ(Export<PFNHRESULT>("DllRegisterServer")(), S_OK);
  const CRegDocument doc = Registry();
  // The path is compared in canonical form because InprocServer32 is expected to hold the
  // library's canonical path.
  const std::wstring path = fs::weakly_canonical(m_path).wstring();
  EXPECT_EQ(Text(doc, L"HKEY_CLASSES_ROOT\\AppID\\" + kAppId), L"KVThumbnailIconsGen");
  EXPECT_EQ(Text(doc, L"HKEY_CLASSES_ROOT\\AppID\\KVThumbnailIconsGen.DLL", L"AppID"), kAppId);
  EXPECT_EQ(Text(doc, kStoreKey), L"KVThumbnailIconStore Class");
  EXPECT_EQ(Text(doc, kStoreKey, L"AppID"), kAppId);
  EXPECT_EQ(Text(doc, kStoreKey + L"\\InprocServer32"), path);
  EXPECT_EQ(Text(doc, kStoreKey + L"\\InprocServer32", L"ThreadingModel"), L"Free");
  EXPECT_EQ(Text(doc, kExtractorKey), L"KVThumbnailIconExtractor Class");
  EXPECT_EQ(Text(doc, kExtractorKey + L"\\InprocServer32"), path);
  EXPECT_EQ(Text(doc, kProxyStubKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(Text(doc, kStoreInterfaceKey), L"IKVThumbnailIconStore");
  // All three interfaces are registered with their method counts, but only the store interface
  // names the proxy/stub class.
  EXPECT_EQ(Text(doc, kStoreInterfaceKey + L"\\NumMethods"), L"9");
  EXPECT_EQ(Text(doc, kStoreInterfaceKey + L"\\ProxyStubClsid32"), L"{6B1F0D54-3C4A-4E8B-9A57-1D2C3E4F5A61}");
  EXPECT_EQ(Text(doc, L"HKEY_CLASSES_ROOT\\Interface\\{6B1F0D52-3C4A-4E8B-9A57-1D2C3E4F5A61}\\NumMethods"), L"5");
  EXPECT_EQ(Text(doc, L"HKEY_CLASSES_ROOT\\Interface\\{6B1F0D53-3C4A-4E8B-9A57-1D2C3E4F5A61}\\NumMethods"), L"4");
}

TEST_F(ComponentModule, UnregistrationRemovesOnlyWhatRegistrationOwns) {
  // A neighbour's class and a stale subkey of the store's own class.
  std::ofstream(m_folder / "registry.reg")
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}]\n@=\"Neighbour\"\n\n"
         "[HKEY_CLASSES_ROOT\\AppID\\{00000000-1111-2222-3333-444444444444}]\n@=\"Neighbour\"\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{6B1F0D51-3C4A-4E8B-9A57-1D2C3E4F5A61}\\Stale]\n@=\"x\"\n\n";
  // The pre-seeded neighbour keys must survive. The stale subkey under the store's class must
  // vanish, because registration rewrites that class key whole.
  ASSERT_EQ(Export<PFNHRESULT>("DllRegisterServer")(), S_OK);
  EXPECT_FALSE(Registry().KeyExists(kStoreKey + L"\\Stale")) << "the class key is replaced whole";
  ASSERT_EQ(Export<PFNHRESULT>("DllRegisterServer")(), S_OK) << "registering twice";
  ASSERT_EQ(Export<PFNHRESULT>("DllUnregisterServer")(), S_OK);
  const CRegDocument doc = Registry();
  // Every key that registration owns is gone after unregistering, even after registering twice.
  for (const std::wstring& key : {kStoreKey, kExtractorKey, kProxyStubKey, kStoreInterfaceKey,
                                  L"HKEY_CLASSES_ROOT\\AppID\\" + kAppId,
                                  std::wstring(L"HKEY_CLASSES_ROOT\\AppID\\KVThumbnailIconsGen.DLL")})
    EXPECT_FALSE(doc.KeyExists(key)) << std::string(key.begin(), key.end());
  EXPECT_TRUE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_TRUE(doc.KeyExists(L"HKEY_CLASSES_ROOT\\AppID\\{00000000-1111-2222-3333-444444444444}"));
  // Unregistering when nothing is registered still reports S_OK.
  EXPECT_EQ(Export<PFNHRESULT>("DllUnregisterServer")(), S_OK) << "unregistering twice";
}

TEST_F(ComponentModule, RegistrationReportsARegistryThatCannotBeWritten) {
  // A directory where the file should be makes loading or saving the registry fail. Both calls
  // must surface that failure as a failing HRESULT.
  fs::create_directory(m_folder / "registry.reg");  // a folder where the file belongs
  EXPECT_TRUE(FAILED(Export<PFNHRESULT>("DllRegisterServer")()));
  EXPECT_TRUE(FAILED(Export<PFNHRESULT>("DllUnregisterServer")()));
}

// A client that knows only the runtime: the class comes from the library
// the registry names, and goes when nothing holds it.
TEST_F(ComponentModule, RegisteredClassesActivateAndTheModuleUnloads) {
  ASSERT_EQ(Export<PFNHRESULT>("DllRegisterServer")(), S_OK);
  // The test's own handle is dropped so that only the runtime's load remains. Clearing m_hModule
  // also makes TearDown skip its check.
  dlclose(m_hModule);
  m_hModule = nullptr;
  {
    CComPtr<IKVThumbnailIconStore> store;
    ASSERT_EQ(CoCreateInstance(CLSID_KVThumbnailIconStore, nullptr, CLSCTX_INPROC_SERVER, &store), S_OK);
    // While the store is held, CoFreeUnusedLibraries must leave the library loaded, which the
    // NOLOAD probe below confirms.
    CoFreeUnusedLibraries();
  }
  // RTLD_NOLOAD returns a handle only if the library is already loaded, and it adds a reference.
  // The dlclose drops that reference so it does not pin the module.
  void* h = dlopen(m_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  dlclose(h);
  // With the store released inside the block above, DllCanUnloadNow should answer S_OK. The
  // runtime should then unload the library, so the next probe finds nothing.
  CoFreeUnusedLibraries();
  h = dlopen(m_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(h, nullptr) << "the module stayed loaded";
  if (h) dlclose(h);
}

}  // namespace
