#include "platform/com/rpc/RpcProxy.h"

#include <cstring>
#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcArguments.h"

namespace {

constexpr std::uint32_t kReleaseSlot = 2;

}  // namespace

CRpcProxyCore::CRpcProxyCore(const SRpcInterface& itf, std::atomic<ULONG>* pcLive) : m_itf(itf), m_pcLive(pcLive) {
  if (m_pcLive) ++*m_pcLive;
}

CRpcProxyCore::~CRpcProxyCore() {
  Disconnect();
  if (m_pcLive) --*m_pcLive;
}

HRESULT CRpcProxyCore::Connect(IRpcChannelBuffer* pChannel) {
  if (!pChannel) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  m_channel = pChannel;
  return S_OK;
}

void CRpcProxyCore::Disconnect() {
  CComPtr<IRpcChannelBuffer> channel;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    channel = std::move(m_channel);
  }
  if (!channel) return;
  RPCOLEMESSAGE message{nullptr, 0, kReleaseSlot};
  HRESULT hrCall = S_OK;
  channel->SendReceive(&message, &hrCall);
  CoTaskMemFree(message.Buffer);
}

CComPtr<IRpcChannelBuffer> CRpcProxyCore::Channel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_channel;
}

HRESULT CRpcProxyCore::Call(std::uint32_t iMethod, void* const* ppArgs) {
  const SRpcMethod* pMethod = m_itf.Method(iMethod);
  if (!pMethod) return RPC_E_INVALIDMETHOD;
  try {
    CRpcWriter request;
    HRESULT hr = CRpcArguments::MarshalRequest(*pMethod, ppArgs, &request);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : RPC_E_CLIENT_CANTMARSHAL_DATA;
    CComPtr<IRpcChannelBuffer> channel = Channel();
    if (!channel) return CO_E_OBJNOTCONNECTED;
    RPCOLEMESSAGE message{CoTaskMemAlloc(request.Bytes().size()), static_cast<ULONG>(request.Bytes().size()), iMethod};
    if (!message.Buffer) return E_OUTOFMEMORY;
    if (!request.Bytes().empty()) std::memcpy(message.Buffer, request.Bytes().data(), request.Bytes().size());
    HRESULT hrCall = S_OK;
    hr = channel->SendReceive(&message, &hrCall);
    if (SUCCEEDED(hr) && SUCCEEDED(hrCall)) {
      CRpcReader reply(message.Buffer, message.cbBuffer);
      hr = CRpcArguments::UnmarshalReply(*pMethod, ppArgs, &reply);
    }
    CoTaskMemFree(message.Buffer);
    return FAILED(hr) ? hr : hrCall;
  } catch (const std::bad_alloc&) {
    CRpcArguments::ClearOut(*pMethod, ppArgs);
    return E_OUTOFMEMORY;
  }
}
