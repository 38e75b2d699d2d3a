// A test outer object: it answers IUnknown itself and passes every other
// request to the inner object it aggregates, as an aggregating class does.
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"

class OuterObject final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return m_pInner ? m_pInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  ULONG Refs() const { return m_refs; }

  // The inner object's own IUnknown; the outer object holds its reference.
  IUnknown* m_pInner = nullptr;

 private:
  ~OuterObject() {
    if (m_pInner) m_pInner->Release();
  }
  std::atomic<ULONG> m_refs{1};
};
