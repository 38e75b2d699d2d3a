// A proxy/stub class over a list of interface rows, kept as a static object
// by the library that carries the rows: its reference counts are constants.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcProxyStub.h"

class KV_COM_API CRpcPSFactory final : public IPSFactoryBuffer {
 public:
  // pcLive (may be null) counts the proxies and stubs alive.
  CRpcPSFactory(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, std::atomic<ULONG>* pcLive = nullptr)
      : m_pEntries(pEntries), m_cEntries(cEntries), m_pcLive(pcLive) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) override;
  HRESULT CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) override;

 private:
  const SRpcProxyStubEntry* m_pEntries;
  std::size_t m_cEntries;
  std::atomic<ULONG>* m_pcLive;
};
