// The interpreted stub of one interface: unmarshals a call by the
// interface's method table, calls the object and marshals the reply.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/com/ComPtr.h"
#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcMethodTable.h"

class KV_COM_API CRpcStub final : public IRpcStubBuffer {
 public:
  // pcLive (may be null) counts the stubs alive, for the module that made
  // them. The stub starts with one reference.
  CRpcStub(const SRpcInterface& itf, std::atomic<ULONG>* pcLive);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override;

  HRESULT Connect(IUnknown* pUnkServer) override;
  void Disconnect() override;
  HRESULT Invoke(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) override;

 private:
  ~CRpcStub();
  CComPtr<IUnknown> Server();

  const SRpcInterface& m_itf;
  std::atomic<ULONG>* m_pcLive;
  std::atomic<ULONG> m_cRef{1};
  std::mutex m_lock;
  CComPtr<IUnknown> m_server;  // the object's interface of m_itf
};
