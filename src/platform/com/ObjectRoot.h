// The object root of the multi-threaded model: an atomic reference count and a
// recursive object lock, plus the QueryInterface table helper.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>

#include "platform/com/Unknown.h"

class CComObjectRootEx {
 public:
  CComObjectRootEx() = default;
  CComObjectRootEx(const CComObjectRootEx&) = delete;
  CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

  // Initialisation that can fail; runs once the object is fully constructed.
  HRESULT FinalConstruct() { return S_OK; }
  // Runs before the object is destroyed.
  void FinalRelease() {}

  ULONG InternalAddRef() { return ++m_dwRef; }
  ULONG InternalRelease() { return --m_dwRef; }

  // The object lock (usable with std::lock_guard / std::unique_lock).
  void lock() { m_critsec.lock(); }
  void unlock() { m_critsec.unlock(); }
  bool try_lock() { return m_critsec.try_lock(); }

 protected:
  ~CComObjectRootEx() = default;

  std::atomic<ULONG> m_dwRef{0};
  std::recursive_mutex m_critsec;
};

// The QueryInterface table of a class: IUnknown answers with the first listed
// interface; each listed interface answers with this object cast to it. The
// interface handed out gets one reference.
template <class First, class... Rest, class T>
HRESULT QueryInterfaceFor(T* self, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    IUnknown* p = static_cast<First*>(self);
    p->AddRef();
    *ppv = p;
    return S_OK;
  }
  auto tryOne = [&](auto* typed) {
    using I = std::remove_pointer_t<decltype(typed)>;
    if (*ppv || riid != I::kIID) return;
    typed->AddRef();
    *ppv = typed;
  };
  tryOne(static_cast<First*>(self));
  (tryOne(static_cast<Rest*>(self)), ...);
  return *ppv ? S_OK : E_NOINTERFACE;
}
