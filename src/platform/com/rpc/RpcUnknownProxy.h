// The proxy/stub of IUnknown alone, built into the runtime: a reference to
// an object as a whole (the running object table publishes these) becomes
// a proxy that has no methods of its own and fetches each interface it is
// asked for from the object's process.
#pragma once

#include <atomic>

#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcProxy.h"

class CRpcUnknownProxy final : public IRpcProxyBuffer {
 public:
  // IUnknown's proxy/stub class (its IID serves as the class id).
  static IPSFactoryBuffer& Factory();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override;
  HRESULT Connect(IRpcChannelBuffer* pChannel) override { return m_core.Connect(pChannel); }
  void Disconnect() override { m_core.Disconnect(); }

  CRpcUnknownProxy(const SRpcInterface& itf, std::atomic<ULONG>* pcLive) : m_core(itf, pcLive) {}

 private:
  ~CRpcUnknownProxy() = default;

  std::atomic<ULONG> m_cRef{1};
  CRpcProxyCore m_core;
};
