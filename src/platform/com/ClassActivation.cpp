// In-process activation: classes of the runtime itself, then classes served
// by the DllGetClassObject exports of the loaded modules.
#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/ModuleList.h"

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

HRESULT CreateBuiltIn(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (rclsid != CLSID_StdGlobalInterfaceTable) return REGDB_E_CLASSNOTREG;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  return CGlobalInterfaceTable::Instance().QueryInterface(riid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  try {
    return AskLoadedModules(rclsid, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands out only its own IUnknown.
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  HRESULT hr = CreateBuiltIn(rclsid, pUnkOuter, riid, ppv);
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  CComPtr<IClassFactory> factory;
  hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}
