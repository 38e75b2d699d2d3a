// Interpreted proxies: an interface's proxy class declares its methods, each
// passing its arguments to Call with its slot; the method table of the
// interface says how each argument travels.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "platform/com/ComPtr.h"
#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcMethodTable.h"

// The part common to every proxy: the channel, the marshalling of a call by
// the table, and the release of the remote object when the proxy goes.
class KV_COM_API CRpcProxyCore {
 public:
  // pcLive (may be null) counts the proxies alive, for the module that made
  // them.
  CRpcProxyCore(const SRpcInterface& itf, std::atomic<ULONG>* pcLive);
  ~CRpcProxyCore();
  CRpcProxyCore(const CRpcProxyCore&) = delete;
  CRpcProxyCore& operator=(const CRpcProxyCore&) = delete;

  HRESULT Connect(IRpcChannelBuffer* pChannel);
  // Tells the object's process that this proxy is gone, and lets the
  // channel go.
  void Disconnect();
  // Out-parameters are cleared on entry and stay cleared on failure.
  HRESULT Call(std::uint32_t iMethod, void* const* ppArgs);
  // Sends a call of a method without out-parameters and returns without
  // waiting for it to run: S_OK once sent, RPC_E_TIMEOUT when the connection
  // is full, RPC_E_DISCONNECTED when it is gone. The proxy's release is then
  // sent one-way too, so that a peer that stalls never holds the caller.
  HRESULT CallOneWay(std::uint32_t iMethod, void* const* ppArgs);
  // Another interface of the remote object: its process exports it and
  // sends the reference back (E_NOINTERFACE when the object lacks it).
  HRESULT QueryRemote(REFIID riid, void** ppv);

 private:
  CComPtr<IRpcChannelBuffer> Channel();
  // The channel and the request's message (its buffer task-allocated) of a
  // call of method.
  HRESULT Request(const SRpcMethod& method, void* const* ppArgs, CComPtr<IRpcChannelBuffer>& channel,
                  RPCOLEMESSAGE* pMessage);

  const SRpcInterface& m_itf;
  std::atomic<bool> m_bOneWay{false};
  std::atomic<ULONG>* m_pcLive;
  std::mutex m_lock;
  CComPtr<IRpcChannelBuffer> m_channel;
};

// The proxy of interface Itf: the object a client holds, answering Itf,
// IUnknown and IRpcProxyBuffer with one reference count, and any other
// interface with a proxy of its own fetched from the object's process.
// Itf's methods are defined by the derived class as calls of Call or
// CallOneWay.
template <class Itf>
class CRpcProxy : public Itf, public IRpcProxyBuffer {
 public:
  using Interface = Itf;

  CRpcProxy(const SRpcInterface& itf, std::atomic<ULONG>* pcLive) : m_core(itf, pcLive) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == Itf::kIID) *ppv = static_cast<Itf*>(this);
    else if (riid == IID_IRpcProxyBuffer) *ppv = static_cast<IRpcProxyBuffer*>(this);
    if (!*ppv) return m_core.QueryRemote(riid, ppv);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    const ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }

  HRESULT Connect(IRpcChannelBuffer* pChannel) override { return m_core.Connect(pChannel); }
  void Disconnect() override { m_core.Disconnect(); }

 protected:
  virtual ~CRpcProxy() { m_core.Disconnect(); }

  template <class... A>
  HRESULT Call(std::uint32_t iMethod, A&... args) {
    const std::array<void*, sizeof...(A) + 1> ppArgs{static_cast<void*>(&args)..., nullptr};
    return m_core.Call(iMethod, ppArgs.data());
  }
  template <class... A>
  HRESULT CallOneWay(std::uint32_t iMethod, A&... args) {
    const std::array<void*, sizeof...(A) + 1> ppArgs{static_cast<void*>(&args)..., nullptr};
    return m_core.CallOneWay(iMethod, ppArgs.data());
  }

 private:
  std::atomic<ULONG> m_cRef{1};
  CRpcProxyCore m_core;
};
