// What a proxy/stub class does with its method tables: makes the proxy or
// the stub of the interface asked for. Each interface's row names its table
// and the proxy class to make.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcMethodTable.h"

using PFNRPCCREATEPROXY = HRESULT (*)(const SRpcInterface& itf, std::atomic<ULONG>* pcLive, IRpcProxyBuffer** ppProxy,
                                      void** ppv);

struct SRpcProxyStubEntry {
  const SRpcInterface* pItf;
  PFNRPCCREATEPROXY pfnCreateProxy;
};

// Makes a proxy of class Proxy (a CRpcProxy<Itf>): *ppProxy and *ppv each
// hold one reference.
template <class Proxy>
HRESULT RpcCreateProxy(const SRpcInterface& itf, std::atomic<ULONG>* pcLive, IRpcProxyBuffer** ppProxy, void** ppv) {
  Proxy* pProxy = new (std::nothrow) Proxy(itf, pcLive);
  if (!pProxy) return E_OUTOFMEMORY;
  *ppProxy = pProxy;
  pProxy->AddRef();
  *ppv = static_cast<typename Proxy::Interface*>(pProxy);
  return S_OK;
}

namespace RpcProxyStub {

// IPSFactoryBuffer's two methods over a list of rows. Proxies are not
// aggregated here (CLASS_E_NOAGGREGATION for an outer object); an interface
// not in the list gives E_NOINTERFACE; out-parameters are cleared first.
// pcLive counts the proxies and stubs alive.
KV_COM_API HRESULT CreateProxy(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, std::atomic<ULONG>* pcLive,
                               IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv);
KV_COM_API HRESULT CreateStub(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, std::atomic<ULONG>* pcLive,
                              REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub);

}  // namespace RpcProxyStub
