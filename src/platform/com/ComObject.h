// The creatable forms of a class written on CComObjectRootEx:
// CComObject (stand-alone) and CComAggObject (aggregated into an outer object).
// A class provides InternalQueryInterface(riid, ppv) and may override
// FinalConstruct / FinalRelease. Every live object holds one module lock.
#pragma once

#include <new>

#include "platform/com/AtlModule.h"
#include "platform/com/ObjectRoot.h"

// Runs FinalConstruct of a freshly made object; an exception becomes its
// HRESULT (E_OUTOFMEMORY for lack of memory, else E_FAIL).
template <class T>
HRESULT AtlCallFinalConstruct(T& object) noexcept {
  try {
    return object.FinalConstruct();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Allocates and constructs an object into *pp; lack of memory gives
// E_OUTOFMEMORY and an exception from a constructor E_FAIL.
template <class Obj, class... Args>
HRESULT AtlNewObject(Obj** pp, Args... args) noexcept {
  try {
    *pp = new Obj(args...);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Creates an object of a creatable form (CComObject, CComObjectCached) with a
// reference count of 0 and runs FinalConstruct under a temporary reference,
// so that the object may hand itself around during construction. On failure
// the half-made object is destroyed and *pp stays null.
template <class Obj>
HRESULT AtlCreateObject(Obj** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  Obj* p = nullptr;
  HRESULT hr = AtlNewObject(&p);
  if (FAILED(hr)) return hr;
  p->InternalAddRef();
  hr = AtlCallFinalConstruct(*p);
  p->InternalRelease();
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return hr;
}

template <class Base>
class CComObject final : public Base {
 public:
  CComObject() { AtlModuleLock(); }
  ~CComObject() {
    this->FinalRelease();
    AtlModuleUnlock();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->InternalQueryInterface(riid, ppv); }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }

  // Creates an object with a reference count of 0 and runs FinalConstruct;
  // on failure the half-made object is destroyed and *pp stays null.
  static HRESULT CreateInstance(CComObject** pp) { return AtlCreateObject(pp); }
};

// The inner object of an aggregate: its IUnknown methods go to the outer object.
template <class Base>
class CComContainedObject final : public Base {
 public:
  explicit CComContainedObject(IUnknown* pOuter) : m_pOuterUnknown(pOuter) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pOuterUnknown->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return m_pOuterUnknown->AddRef(); }
  ULONG Release() override { return m_pOuterUnknown->Release(); }

 private:
  IUnknown* m_pOuterUnknown;
};

// The aggregatable form: its own IUnknown counts references; every other
// interface is the contained object's and answers for the outer object.
template <class Base>
class CComAggObject final : public IUnknown {
 public:
  explicit CComAggObject(IUnknown* pOuter) : m_contained(pOuter) { AtlModuleLock(); }
  ~CComAggObject() {
    m_contained.FinalRelease();
    AtlModuleUnlock();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return m_contained.InternalQueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++m_dwRef; }
  ULONG Release() override {
    ULONG n = --m_dwRef;
    if (n == 0) delete this;
    return n;
  }

  static HRESULT CreateInstance(IUnknown* pOuter, CComAggObject** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!pOuter) return E_POINTER;
    CComAggObject* p = nullptr;
    HRESULT hr = AtlNewObject(&p, pOuter);
    if (FAILED(hr)) return hr;
    hr = AtlCallFinalConstruct(p->m_contained);
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }

  Base* Contained() { return &m_contained; }

 private:
  std::atomic<ULONG> m_dwRef{0};
  CComContainedObject<Base> m_contained;
};
