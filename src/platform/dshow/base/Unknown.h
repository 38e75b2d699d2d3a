// CUnknown: the reference counting and interface lookup of the base classes.
// A class answers its interfaces in NonDelegatingQueryInterface; the IUnknown
// methods of every interface it implements go to the outer object when it is
// aggregated into one (the filter's position pass-through), else to the
// object itself. Pins override the counting to count on their filter.
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"

struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown {
 public:
  // pOwner: the outer object this one is aggregated into, or null.
  explicit CUnknown(IUnknown* pOwner) : m_pOwner(pOwner) {}
  virtual ~CUnknown() = default;
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // No interface of its own: derived classes answer theirs.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override { return ++m_cRef; }
  // Deletes the object when the count reaches 0.
  ULONG NonDelegatingRelease() override;

 protected:
  // The IUnknown methods of the implemented interfaces.
  HRESULT OwnerQueryInterface(REFIID riid, void** ppv) {
    return m_pOwner ? m_pOwner->QueryInterface(riid, ppv) : NonDelegatingQueryInterface(riid, ppv);
  }
  ULONG OwnerAddRef() { return m_pOwner ? m_pOwner->AddRef() : NonDelegatingAddRef(); }
  ULONG OwnerRelease() { return m_pOwner ? m_pOwner->Release() : NonDelegatingRelease(); }

  std::atomic<ULONG> m_cRef{0};

 private:
  IUnknown* m_pOwner;
};

// Hands out pInterface with one reference.
HRESULT GetInterface(IUnknown* pInterface, void** ppv);

// The IUnknown methods of a class on CUnknown; one definition overrides those
// of all its interfaces.
#define KV_DECLARE_IUNKNOWN                                                                          \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return OwnerQueryInterface(riid, ppv); } \
  ULONG AddRef() override { return OwnerAddRef(); }                                                   \
  ULONG Release() override { return OwnerRelease(); }
