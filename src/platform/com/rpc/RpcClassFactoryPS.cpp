/*
 * Describes IClassFactory to the generic proxy/stub machinery. A method table gives each
 * parameter's kind and the invoker the stub calls, and a proxy class packs each call's arguments.
 * A process-lifetime IPSFactoryBuffer hands both to RpcProxyStub, along with a live count shared
 * by every proxy and stub it makes. GetClassObject serves that factory only for
 * CLSID_PSFactoryBuffer.
 */
#include "platform/com/rpc/RpcClassFactoryPS.h"

#include <atomic>
#include <mutex>

#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcProxy.h"
#include "platform/com/rpc/RpcProxyStub.h"

namespace {

// CreateInstance's outer object never travels: the stub always creates an
// object of its own.
HRESULT InvokeCreateInstance(IUnknown* pInterface, void* const* ppArgs) {
  const IID& riid = *static_cast<const IID*>(ppArgs[0]);
  // ppArgs[1] points at the out-pointer, whose target is the stub's storage for the interface the
  // reply carries.
  void** ppv = *static_cast<void** const*>(ppArgs[1]);
  return static_cast<IClassFactory*>(pInterface)->CreateInstance(nullptr, riid, ppv);
}

HRESULT InvokeLockServer(IUnknown* pInterface, void* const* ppArgs) {
  return static_cast<IClassFactory*>(pInterface)->LockServer(*static_cast<const LONG*>(ppArgs[0]));
}

// The kIid in-parameter comes first and names the interface of the kInterface out-parameter that
// follows, matching the order of the proxy's Call arguments.
constexpr SRpcParam kCreateInstanceParams[] = {{ERpcType::kIid, ERpcDirection::kIn},
                                               {ERpcType::kInterface, ERpcDirection::kOut}};
constexpr SRpcParam kLockServerParams[] = {{ERpcType::kLong, ERpcDirection::kIn}};
constexpr SRpcMethod kMethods[] = {
    RpcMethod("CreateInstance", kCreateInstanceParams, InvokeCreateInstance),
    RpcMethod("LockServer", kLockServerParams, InvokeLockServer),
};
constexpr SRpcInterface kClassFactory{&IID_IClassFactory, kMethods, std::size(kMethods)};

class CClassFactoryProxy final : public CRpcProxy<IClassFactory> {
 public:
  using CRpcProxy::CRpcProxy;

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    IID iid = riid;
    // 3 and 4 are the vtable slots of CreateInstance and LockServer, after IUnknown's three.
    return Call(3, iid, ppv);
  }
  HRESULT LockServer(BOOL fLock) override {
    // BOOL is sent as the kLong row's LONG, and any nonzero flag becomes 1.
    LONG lLock = fLock ? 1 : 0;
    return Call(4, lLock);
  }
};

constexpr SRpcProxyStubEntry kEntries[] = {{&kClassFactory, RpcCreateProxy<CClassFactoryProxy>}};

// Lives as long as the process: the runtime's own class needs no unloading.
class CStandardPSFactory final : public IPSFactoryBuffer {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPSFactoryBuffer) return E_NOINTERFACE;
    *ppv = static_cast<IPSFactoryBuffer*>(this);
    return S_OK;
  }
  // The counts are fixed because the object is never deleted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) override {
    return RpcProxyStub::CreateProxy(kEntries, std::size(kEntries), &m_cLive, pUnkOuter, riid, ppProxy, ppv);
  }
  HRESULT CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) override {
    return RpcProxyStub::CreateStub(kEntries, std::size(kEntries), &m_cLive, riid, pUnkServer, ppStub);
  }

 private:
  // Shared by every proxy and stub this factory creates.
  std::atomic<ULONG> m_cLive{0};
};

}  // namespace

namespace RpcClassFactoryPS {

void RegisterInterfaces() {
  static std::once_flag s_once;
  // call_once makes the registration happen once, even when several threads call this.
  std::call_once(s_once, [] { CoRegisterPSClsid(IID_IClassFactory, CLSID_PSFactoryBuffer); });
}

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_PSFactoryBuffer) return CLASS_E_CLASSNOTAVAILABLE;
  // Made on the first call and never freed.
  static CStandardPSFactory* s_factory = new CStandardPSFactory();
  return s_factory->QueryInterface(riid, ppv);
}

}  // namespace RpcClassFactoryPS
