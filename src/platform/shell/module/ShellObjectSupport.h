// Small pieces the namespace's objects share: making an object of the
// framework with its fields set, and handing a path out in a caller's
// buffer of wide characters.
#pragma once

#include <new>
#include <string>

#include "platform/com/ComObject.h"
#include "platform/com/ComTypes.h"

// A new object of class T with one reference, given to *ppOut as Interface;
// init sets its fields. Exceptions end here.
template <class T, class Interface, class Init>
HRESULT CreateShellObject(Interface** ppOut, Init&& init) noexcept {
  if (!ppOut) return E_POINTER;
  *ppOut = nullptr;
  CComObject<T>* pObject = nullptr;
  try {
    const HRESULT hr = CComObject<T>::CreateInstance(&pObject);
    if (FAILED(hr)) return hr;
    pObject->AddRef();
    init(*pObject);
  } catch (const std::bad_alloc&) {
    if (pObject) pObject->Release();
    return E_OUTOFMEMORY;
  }
  *ppOut = pObject;
  return S_OK;
}

// strUtf8 as wide characters in pszOut (cch characters with the ending
// null); HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when it does not fit (the buffer then holds
// an empty string).
HRESULT CopyWideText(const std::string& strUtf8, LPWSTR pszOut, std::size_t cch);
