/*
 * Serves one interface on the object side of a call. Connect stores the object's interface for the
 * table's IID, and Invoke finds the method by its number, unmarshals the request into arguments
 * and calls the method's entry on the object. Invoke then swaps the request buffer for a
 * task-allocated reply. The object pointer sits behind a mutex, and Server hands out a copy, so a
 * call already running keeps its own reference even if Disconnect runs at the same time. A stub
 * counts itself in the optional live counter from construction until destruction.
 */
#include "platform/com/rpc/RpcStub.h"

#include <cstring>
#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcArguments.h"

CRpcStub::CRpcStub(const SRpcInterface& itf, std::atomic<ULONG>* pcLive) : m_itf(itf), m_pcLive(pcLive) {
  if (m_pcLive) ++*m_pcLive;
}

CRpcStub::~CRpcStub() {
  if (m_pcLive) --*m_pcLive;
}

HRESULT CRpcStub::QueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IRpcStubBuffer>(this, riid, ppv); }

ULONG CRpcStub::Release() {
  const ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}

HRESULT CRpcStub::Connect(IUnknown* pUnkServer) {
  if (!pUnkServer) return E_POINTER;
  CComPtr<IUnknown> server;
  const HRESULT hr = pUnkServer->QueryInterface(*m_itf.piid, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> guard(m_lock);
  m_server = std::move(server);
  return S_OK;
}

void CRpcStub::Disconnect() {
  // The reference moves into a local that is declared before the guard, so the guard unlocks first
  // and the object's Release runs after the mutex is freed.
  CComPtr<IUnknown> server;
  std::lock_guard<std::mutex> guard(m_lock);
  server = std::move(m_server);
}

CComPtr<IUnknown> CRpcStub::Server() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_server;
}

HRESULT CRpcStub::Invoke(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) {
  if (!pMessage || !phrCall) return E_POINTER;
  const SRpcMethod* pMethod = m_itf.Method(pMessage->iMethod);
  if (!pMethod) return RPC_E_INVALIDMETHOD;
  CComPtr<IUnknown> server = Server();
  if (!server) return CO_E_OBJNOTCONNECTED;
  try {
    CRpcArguments arguments(*pMethod);
    CRpcReader request(pMessage->Buffer, pMessage->cbBuffer);
    if (!arguments.UnmarshalRequest(&request)) return RPC_E_SERVER_CANTUNMARSHAL_DATA;
    *phrCall = pMethod->pfnInvoke(server, arguments.Args());
    CRpcWriter reply;
    // The reply is marshalled only when the call succeeded. On failure the reply stays empty, and
    // the call's result reaches the caller through *phrCall alone.
    if (SUCCEEDED(*phrCall)) {
      const HRESULT hr = arguments.MarshalReply(&reply);
      if (FAILED(hr)) return hr;
    }
    void* pReply = CoTaskMemAlloc(reply.Bytes().size());
    if (!pReply) return E_OUTOFMEMORY;
    if (!reply.Bytes().empty()) std::memcpy(pReply, reply.Bytes().data(), reply.Bytes().size());
    // The request buffer is freed only once the reply exists, so every earlier return leaves the
    // message unchanged.
    CoTaskMemFree(pMessage->Buffer);
    *pMessage = {pReply, static_cast<ULONG>(reply.Bytes().size()), pMessage->iMethod};
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
