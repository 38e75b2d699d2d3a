// CBaseInputPin: an input pin that takes samples (IMemInputPin). It knows
// whether it is flushing and whether samples may come at all
// (CheckStreaming); a sample that carries a new media type changes the
// connection's type. The graph here has no allocators: samples come as they
// are, and the allocator methods of the platform's pins do not exist.
#pragma once

#include "platform/dshow/base/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pszName);

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // S_FALSE while flushing, a failure when the pin cannot take samples;
  // takes the sample's new media type when it has one.
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }

  // IPin
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  HRESULT Inactive() override;
  // S_OK when a sample may be taken now; S_FALSE while flushing;
  // VFW_E_NOT_CONNECTED or VFW_E_WRONG_STATE otherwise.
  virtual HRESULT CheckStreaming();

 protected:
  bool IsFlushing() const { return m_bFlushing; }

 private:
  std::atomic<bool> m_bFlushing{false};
};
