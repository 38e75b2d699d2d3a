/*
 * Gives CUnknown's base behaviour: it answers no interfaces and deletes itself when the last
 * reference goes, while GetInterface adds the one reference the caller receives.
 */
#include "platform/dshow/base/Unknown.h"

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingRelease() {
  const ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}

HRESULT GetInterface(IUnknown* pInterface, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pInterface;
  pInterface->AddRef();
  return S_OK;
}
