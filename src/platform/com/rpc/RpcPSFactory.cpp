/*
 * Forwards IPSFactoryBuffer's proxy and stub creation to RpcProxyStub with the rows, row count and
 * live counter given at construction, and answers QueryInterface through
 * QueryInterfaceFor<IPSFactoryBuffer>.
 */
#include "platform/com/rpc/RpcPSFactory.h"

#include "platform/com/ObjectRoot.h"

HRESULT CRpcPSFactory::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IPSFactoryBuffer>(this, riid, ppv);
}

HRESULT CRpcPSFactory::CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) {
  return RpcProxyStub::CreateProxy(m_pEntries, m_cEntries, m_pcLive, pUnkOuter, riid, ppProxy, ppv);
}

HRESULT CRpcPSFactory::CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) {
  return RpcProxyStub::CreateStub(m_pEntries, m_cEntries, m_pcLive, riid, pUnkServer, ppStub);
}
