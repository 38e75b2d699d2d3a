/*
 * Implements the free-threaded marshaler's own IUnknown and its creation. The object starts with
 * one reference, which CoCreateFreeThreadedMarshaler hands to the caller, and deletes itself when
 * Release brings the count to zero.
 */
#include "platform/com/FreeThreadedMarshaler.h"

#include <new>

CFreeThreadedMarshaler::CFreeThreadedMarshaler(IUnknown* pOuter)
    : m_marshal(pOuter ? pOuter : static_cast<IUnknown*>(this)) {}

HRESULT CFreeThreadedMarshaler::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  if (riid == IID_IMarshal) {
    // This counts on the outer object (or this object, when none was given), so a held IMarshal
    // keeps that object alive.
    m_marshal.AddRef();
    *ppv = static_cast<IMarshal*>(&m_marshal);
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CFreeThreadedMarshaler::Release() {
  ULONG n = --m_dwRef;
  if (n == 0) delete this;
  return n;
}

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal) {
  if (!ppunkMarshal) return E_INVALIDARG;
  *ppunkMarshal = new (std::nothrow) CFreeThreadedMarshaler(punkOuter);
  return *ppunkMarshal ? S_OK : E_OUTOFMEMORY;
}
