/*
 * Provides proxies for IUnknown alone. A one-entry table pairs IUnknown, which has no methods,
 * with a creator, and Factory wraps that table in one process-wide proxy/stub factory. The proxy
 * answers IUnknown and IRpcProxyBuffer itself and passes any other interface request to its core.
 */
#include "platform/com/rpc/RpcUnknownProxy.h"

#include <new>

#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcPSFactory.h"

namespace {

const SRpcInterface kUnknown{&IID_IUnknown, nullptr, 0};

HRESULT CreateUnknownProxy(const SRpcInterface& itf, std::atomic<ULONG>* pcLive, IRpcProxyBuffer** ppProxy,
                           void** ppv) {
  auto* pProxy = new (std::nothrow) CRpcUnknownProxy(itf, pcLive);
  if (!pProxy) return E_OUTOFMEMORY;
  *ppProxy = pProxy;
  pProxy->AddRef();
  *ppv = static_cast<IUnknown*>(pProxy);
  return S_OK;
}

const SRpcProxyStubEntry kEntries[] = {{&kUnknown, CreateUnknownProxy}};

}  // namespace

IPSFactoryBuffer& CRpcUnknownProxy::Factory() {
  // The factory is built on first use and never deleted.
  static CRpcPSFactory* factory = new CRpcPSFactory(kEntries, std::size(kEntries));
  return *factory;
}

HRESULT CRpcUnknownProxy::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IRpcProxyBuffer) {
    *ppv = static_cast<IRpcProxyBuffer*>(this);
    AddRef();
    return S_OK;
  }
  return m_core.QueryRemote(riid, ppv);
}

ULONG CRpcUnknownProxy::Release() {
  const ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}
