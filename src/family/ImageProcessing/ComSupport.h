// Creating the library's objects in their stand-alone form, and keeping
// exceptions inside the interface methods.
#pragma once

#include <new>

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace ImageProcess {

// A new object with FinalConstruct run, held by p.
template <class T>
HRESULT CreateObject(CComPtr<CComObject<T>>& p) {
  CComObject<T>* pRaw = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&pRaw);
  if (SUCCEEDED(hr)) p = pRaw;
  return hr;
}

// A new object, handed out through the interface riid.
template <class T>
HRESULT CreateObject(REFIID riid, void** ppv) {
  CComPtr<CComObject<T>> p;
  const HRESULT hr = CreateObject(p);
  if (FAILED(hr)) return hr;
  return p->QueryInterface(riid, ppv);
}

// Runs the body of an interface method: lack of memory becomes
// E_OUTOFMEMORY, any other exception E_FAIL.
template <class Body>
HRESULT Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace ImageProcess
