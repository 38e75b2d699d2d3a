// The proxy/stub part of the component module: the class object that makes
// proxies and stubs of the component's three interfaces, and its
// registration (an Interface key for each interface naming this class, with
// its method count, and the class itself, "Both"-threaded). The class id is
// the store interface's id.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/ProxyStub.h"
#include "platform/registry/RegistryFile.h"

inline constexpr CLSID CLSID_KVThumbnailIconsGenPS = {
    0x6B1F0D54, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};

class CKVProxyStubFactory final : public IPSFactoryBuffer {
 public:
  // DllGetClassObject's first question: answers only for the proxy/stub class
  // (CLASS_E_CLASSNOTAVAILABLE for any other), with E_POINTER for a null ppv.
  static HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
  // Whether a client holds the class object or a proxy or stub it made is
  // alive (the module must stay loaded).
  static bool HoldsObjects();

  // Writes the interface keys and the class with modulePath as its server;
  // Unregister removes them. The registry file's result as an HRESULT.
  static HRESULT Register(const CRegistryFile& file, const std::wstring& modulePath);
  static HRESULT Unregister(const CRegistryFile& file, const std::wstring& modulePath);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override { return --m_cRef; }

  // Interpreted proxies and stubs of the three interfaces, made from their
  // method tables: E_NOINTERFACE for another interface, CLASS_E_NOAGGREGATION
  // for an outer object; the out-parameters are cleared first.
  HRESULT CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) override;
  HRESULT CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) override;

 private:
  CKVProxyStubFactory() = default;
  ~CKVProxyStubFactory() = default;
  static CKVProxyStubFactory& Instance();
  static HRESULT Update(const CRegistryFile& file, const std::wstring& modulePath, bool bRegister);

  std::atomic<ULONG> m_cRef{0};   // references held by clients
  std::atomic<ULONG> m_cLive{0};  // proxies and stubs alive
};
