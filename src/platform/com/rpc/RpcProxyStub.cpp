/*
 * Looks up an interface's row by its IID in a row list. It then builds either the row's proxy,
 * through the row's creation function, or a generic CRpcStub over the row's table, connected to
 * the server object when one is given.
 */
#include "platform/com/rpc/RpcProxyStub.h"

#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcStub.h"

namespace {

// A linear scan comparing each row's IID: with duplicate IIDs the first row wins, and a count of
// zero finds nothing.
const SRpcProxyStubEntry* Find(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, REFIID riid) {
  for (std::size_t i = 0; i < cEntries; ++i) {
    if (*pEntries[i].pItf->piid == riid) return &pEntries[i];
  }
  return nullptr;
}

}  // namespace

HRESULT RpcProxyStub::CreateProxy(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, std::atomic<ULONG>* pcLive,
                                  IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) {
  if (!ppProxy || !ppv) return E_POINTER;
  *ppProxy = nullptr;
  *ppv = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  const SRpcProxyStubEntry* pEntry = Find(pEntries, cEntries, riid);
  if (!pEntry) return E_NOINTERFACE;
  return pEntry->pfnCreateProxy(*pEntry->pItf, pcLive, ppProxy, ppv);
}

HRESULT RpcProxyStub::CreateStub(const SRpcProxyStubEntry* pEntries, std::size_t cEntries, std::atomic<ULONG>* pcLive,
                                 REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) {
  if (!ppStub) return E_POINTER;
  *ppStub = nullptr;
  const SRpcProxyStubEntry* pEntry = Find(pEntries, cEntries, riid);
  if (!pEntry) return E_NOINTERFACE;
  // A stub made with a null pUnkServer is returned unconnected; when Connect fails, the new stub's
  // only reference is released and nothing is handed out.
  CRpcStub* pStub = new (std::nothrow) CRpcStub(*pEntry->pItf, pcLive);
  if (!pStub) return E_OUTOFMEMORY;
  if (pUnkServer) {
    const HRESULT hr = pStub->Connect(pUnkServer);
    if (FAILED(hr)) {
      pStub->Release();
      return hr;
    }
  }
  *ppStub = pStub;
  return S_OK;
}
