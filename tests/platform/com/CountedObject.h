// A test object that counts its references and says when it is destroyed.
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"

// A test object that counts its references; when the count reaches zero it sets the caller's flag,
// if one was given, and then deletes itself.
class CountedObject final : public IUnknown {
 public:
  explicit CountedObject(bool* pDestroyed = nullptr) : m_pDestroyed(pDestroyed) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The value returned is the count after the decrement, so a return of 0 tells the caller the
    // object is gone.
    ULONG n = --m_refs;
    if (n == 0) {
      if (m_pDestroyed) *m_pDestroyed = true;
      delete this;
    }
    return n;
  }
  ULONG Refs() const { return m_refs; }

 private:
  ~CountedObject() = default;
  // Starts at one, because the creator holds a reference.
  std::atomic<ULONG> m_refs{1};
  bool* m_pDestroyed;
};
