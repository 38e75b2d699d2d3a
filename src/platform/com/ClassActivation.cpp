// In-process activation: classes of the runtime itself, then classes served
// by the DllGetClassObject exports of the loaded modules, then the library
// that the registry (the user's file, then the machine's) names as the
// class's InprocServer32, then the library a manifest of the active
// activation contexts names. Local activation: the class object of a local
// server of the user, started when the registry names one.
#include <new>

#include "platform/com/ActivationContext.h"
#include "platform/com/ClassObjectTable.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/InprocServerTable.h"
#include "platform/com/LocalServerActivation.h"
#include "platform/com/ModuleList.h"
#include "platform/com/ProxyStub.h"
#include "platform/com/ServerPathPolicy.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcClassFactoryPS.h"

namespace {

// A module that does not know the class says so with one of these.
bool IsClassUnknown(HRESULT hr) { return hr == CLASS_E_CLASSNOTAVAILABLE || hr == REGDB_E_CLASSNOTREG; }

HRESULT AskLoadedModules(REFCLSID rclsid, REFIID riid, void** ppv) {
  HRESULT result = REGDB_E_CLASSNOTREG;
  CModuleList modules;
  for (LPFNGETCLASSOBJECT getter : modules.ClassObjectGetters()) {
    void* pv = nullptr;
    HRESULT hr = getter(rclsid, riid, &pv);
    if (hr == S_OK) {
      *ppv = pv;
      return S_OK;
    }
    if (pv) static_cast<IUnknown*>(pv)->Release();
    // The first module that knows the class but fails explains the failure.
    if (result == REGDB_E_CLASSNOTREG && FAILED(hr) && !IsClassUnknown(hr)) result = hr;
  }
  return result;
}

// A library that a registry or manifest names: only once it passes the
// path rules, and only the class it was named for.
HRESULT AskNamedServer(const std::string& path, REFCLSID rclsid, REFIID riid, void** ppv) {
  std::string resolved;
  const HRESULT hr = ServerPathPolicy::Check(path, &resolved);
  if (FAILED(hr)) return hr;
  return CInprocServerTable::Instance().GetClassObject(resolved, rclsid, riid, ppv);
}

// Whether a class object's creation failed because the local server behind
// its proxy has gone or revoked it.
bool IsLocalServerGone(IClassFactory* pFactory, HRESULT hr) {
  if (hr != RPC_E_DISCONNECTED && hr != RPC_E_INVALID_OBJECT) return false;
  CComPtr<IRpcProxyBuffer> proxy;
  return SUCCEEDED(pFactory->QueryInterface(IID_IRpcProxyBuffer, reinterpret_cast<void**>(&proxy)));
}

HRESULT CreateBuiltIn(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (rclsid != CLSID_StdGlobalInterfaceTable) return REGDB_E_CLASSNOTREG;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  return CGlobalInterfaceTable::Instance().QueryInterface(riid, ppv);
}

HRESULT GetInprocClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  // The runtime's own proxy/stub class.
  if (rclsid == CLSID_PSFactoryBuffer) return RpcClassFactoryPS::GetClassObject(rclsid, riid, ppv);
  try {
    // The loaded modules are asked without the table's lock: a module may
    // make its class object on one thread while another, holding the
    // module's own lock, activates a class; one lock across both would
    // deadlock them. A module the table loaded is only freed once its
    // DllCanUnloadNow says so, which a handed-out class object prevents.
    HRESULT hr = AskLoadedModules(rclsid, riid, ppv);
    if (hr != REGDB_E_CLASSNOTREG) return hr;
    auto serialized = CInprocServerTable::Instance().Serialize();
    if (std::string server = LocalServerActivation::RegisteredServer(rclsid, L"InprocServer32"); !server.empty())
      return AskNamedServer(server, rclsid, riid, ppv);
    if (std::string server = ActivationContext::ServerOf(rclsid); !server.empty())
      return AskNamedServer(server, rclsid, riid, ppv);
    return REGDB_E_CLASSNOTREG;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (dwClsContext & CLSCTX_INPROC) hr = GetInprocClassObject(rclsid, riid, ppv);
  if (hr != REGDB_E_CLASSNOTREG || !(dwClsContext & CLSCTX_LOCAL_SERVER)) return hr;
  try {
    return LocalServerActivation::GetClassObject(rclsid, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister) {
  if (!lpdwRegister) return E_POINTER;
  *lpdwRegister = 0;
  if (!pUnk || !(dwClsContext & CLSCTX_LOCAL_SERVER)) return E_INVALIDARG;
  if (flags != REGCLS_MULTIPLEUSE && flags != REGCLS_MULTI_SEPARATE) return E_INVALIDARG;
  return CClassObjectTable::Instance().Register(rclsid, pUnk, lpdwRegister);
}

HRESULT CoRevokeClassObject(DWORD dwRegister) { return CClassObjectTable::Instance().Revoke(dwRegister); }

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands out only its own IUnknown.
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  if (!(dwClsContext & (CLSCTX_INPROC | CLSCTX_LOCAL_SERVER))) return REGDB_E_CLASSNOTREG;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (dwClsContext & CLSCTX_INPROC) hr = CreateBuiltIn(rclsid, pUnkOuter, riid, ppv);
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  for (int attempt = 0;; ++attempt) {
    CComPtr<IClassFactory> factory;
    hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    if (SUCCEEDED(hr)) return hr;
    *ppv = nullptr;
    // A local server that ended between handing out its class object and
    // this creation (one that went idle, say) is asked for once more: a
    // running one is found again, a registered one started anew.
    if (attempt > 0 || !IsLocalServerGone(factory, hr)) return hr;
  }
}

void CoFreeUnusedLibraries() { CInprocServerTable::Instance().FreeUnused(); }
