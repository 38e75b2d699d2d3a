// The free-threaded marshaler: an inner object for aggregation. Its own
// IUnknown counts its references and answers IUnknown and IMarshal; the
// IMarshal it hands out passes its IUnknown methods to the outer object.
#pragma once

#include <atomic>

#include "platform/com/ComApi.h"

class CFreeThreadedMarshaler final : public IUnknown {
 public:
  // A null outer object makes the marshaler its own outer object.
  explicit CFreeThreadedMarshaler(IUnknown* pOuter);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_dwRef; }
  ULONG Release() override;

 private:
  class CMarshal final : public IMarshal {
   public:
    explicit CMarshal(IUnknown* pOuter) : m_pOuter(pOuter) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pOuter->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_pOuter->AddRef(); }
    ULONG Release() override { return m_pOuter->Release(); }

   private:
    IUnknown* m_pOuter;  // not held: the outer object owns the marshaler
  };

  ~CFreeThreadedMarshaler() = default;

  std::atomic<ULONG> m_dwRef{1};
  CMarshal m_marshal;
};
