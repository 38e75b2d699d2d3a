// CComClassFactory<T, A>: the class object of one class T written on
// CComObjectRootEx. Stand-alone instances are CComObject<T>; where the class
// allows aggregation, an outer object gets CComAggObject<T>.
#pragma once

#include <new>

#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComObjectCached.h"

enum class Aggregation { NotAllowed, Allowed };

template <class T, Aggregation kAggregation>
class CComClassFactory : public IClassFactory, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IClassFactory>(this, riid, ppv); }

  // An outer object may only ask for IUnknown, and only of an aggregatable
  // class (else CLASS_E_NOAGGREGATION). FinalConstruct's failure is returned.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter && (riid != IID_IUnknown || kAggregation == Aggregation::NotAllowed)) return CLASS_E_NOAGGREGATION;
    try {
      return pUnkOuter ? CreateAggregated(pUnkOuter, ppvObject) : CreateStandAlone(riid, ppvObject);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT LockServer(BOOL fLock) override {
    if (fLock)
      AtlModuleLock();
    else
      AtlModuleUnlock();
    return S_OK;
  }

  // The module's object map creates its class object with this: the cached
  // form, with the one reference that the module keeps.
  static HRESULT CreateClassObject(IUnknown** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    CComObjectCached<CComClassFactory>* p = nullptr;
    HRESULT hr = CComObjectCached<CComClassFactory>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    return p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
  }

 private:
  static HRESULT CreateStandAlone(REFIID riid, void** ppv) {
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    // The temporary reference destroys the object when it lacks riid.
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
  }

  static HRESULT CreateAggregated(IUnknown* pUnkOuter, void** ppv) {
    if constexpr (kAggregation == Aggregation::Allowed) {
      CComAggObject<T>* p = nullptr;
      HRESULT hr = CComAggObject<T>::CreateInstance(pUnkOuter, &p);
      if (FAILED(hr)) return hr;
      return p->QueryInterface(IID_IUnknown, ppv);
    } else {
      return CLASS_E_NOAGGREGATION;
    }
  }
};
