/*
 * Carries a proxy's calls to the object's process over an IRpcChannelBuffer. Call marshals the
 * arguments by the interface's method table through Request into a task-allocated buffer, sends it
 * with SendReceive and unmarshals the reply into the out-parameters. CallOneWay marshals into a
 * per-thread reused writer and hands the bytes to SendOneWay without waiting. QueryRemote sends an
 * interface id in slot 0 and unmarshals the returned reference from a byte stream. The channel is
 * shared state behind m_lock: Connect sets it, Channel copies it for each call, and Disconnect
 * takes it out and sends the release in slot 2.
 */
#include "platform/com/rpc/RpcProxy.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcArguments.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcFrame.h"

namespace {

// Fixed slots of the remote object's QueryInterface and Release, sent as the message's method
// number by QueryRemote and Disconnect.
constexpr std::uint32_t kQueryInterfaceSlot = 0;
constexpr std::uint32_t kReleaseSlot = 2;

// Any marshalling failure other than running out of memory becomes RPC_E_CLIENT_CANTMARSHAL_DATA,
// so a failing caller sees either E_OUTOFMEMORY or that one code.
HRESULT MarshalArguments(const SRpcMethod& method, void* const* ppArgs, CRpcWriter* pWriter) {
  const HRESULT hr = CRpcArguments::MarshalRequest(method, ppArgs, pWriter);
  return SUCCEEDED(hr) || hr == E_OUTOFMEMORY ? hr : RPC_E_CLIENT_CANTMARSHAL_DATA;
}

// The calling thread's writer for one-way calls, which keeps its room from
// call to call, so that a stream of records allocates nothing to marshal.
// A call made while marshalling another (the thread's writer busy) gets a
// writer of its own.
class CReusedWriter {
 public:
  // The first writer on a thread claims the thread's writer and empties its bytes while keeping
  // their capacity; a nested one (t_bBusy already set) allocates a private writer and leaves the
  // shared one untouched.
  CReusedWriter() {
    if (t_bBusy) {
      m_pOwn = std::make_unique<CRpcWriter>();
      return;
    }
    t_bBusy = true;
    t_writer.Bytes().clear();
  }
  // Only the claimer releases the thread's writer: a nested writer returns before touching
  // t_bBusy, which would otherwise hand the outer call's writer to the next caller while it is
  // still in use.
  ~CReusedWriter() {
    if (m_pOwn) return;
    // A rare large call does not leave its room behind.
    if (t_writer.Bytes().capacity() > kKept) std::vector<std::uint8_t>().swap(t_writer.Bytes());
    t_bBusy = false;
  }
  CReusedWriter(const CReusedWriter&) = delete;
  CReusedWriter& operator=(const CReusedWriter&) = delete;

  CRpcWriter* Get() { return m_pOwn ? m_pOwn.get() : &t_writer; }

 private:
  // 64 << 10 is 65536 bytes: a buffer grown past that is freed by swapping with an empty vector,
  // and one of that size or less is kept for the next call.
  static constexpr std::size_t kKept = 64u << 10;
  static thread_local CRpcWriter t_writer;
  static thread_local bool t_bBusy;
  std::unique_ptr<CRpcWriter> m_pOwn;
};

thread_local CRpcWriter CReusedWriter::t_writer;
thread_local bool CReusedWriter::t_bBusy = false;

}  // namespace

// The proxy counts as alive from construction; the destructor takes it off only after
// disconnecting, so the count still covers the release message.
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

// The channel is moved out under the lock and used after the lock is dropped, so a second
// Disconnect (CRpcProxy's destructor and this core's both call it) finds no channel and sends
// nothing, and the send never holds m_lock.
void CRpcProxyCore::Disconnect() {
  CComPtr<IRpcChannelBuffer> channel;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    channel = std::move(m_channel);
  }
  if (!channel) return;
  // The one-way flag is ORed into the slot number, so the message's method field carries both the
  // release slot and the flag.
  const std::uint32_t flags = m_bOneWay ? RpcFrame::kOneWayMethod : 0;
  RPCOLEMESSAGE message{nullptr, 0, kReleaseSlot | flags};
  HRESULT hrCall = S_OK;
  // The release's status and hrCall are not examined; whatever buffer the channel left in the
  // message is freed either way.
  channel->SendReceive(&message, &hrCall);
  CoTaskMemFree(message.Buffer);
}

CComPtr<IRpcChannelBuffer> CRpcProxyCore::Channel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_channel;
}

// m_bOneWay is set before anything is sent, even if marshalling then fails, and it is never
// cleared, so every later release of this proxy goes one-way.
HRESULT CRpcProxyCore::CallOneWay(std::uint32_t iMethod, void* const* ppArgs) {
  const SRpcMethod* pMethod = m_itf.Method(iMethod);
  if (!pMethod) return RPC_E_INVALIDMETHOD;
  m_bOneWay = true;
  try {
    CReusedWriter request;
    HRESULT hr = MarshalArguments(*pMethod, ppArgs, request.Get());
    if (FAILED(hr)) return hr;
    // The channel is fetched only after marshalling succeeds, so an unconnected proxy reports a
    // marshalling failure before CO_E_OBJNOTCONNECTED.
    CComPtr<IRpcChannelBuffer> channel = Channel();
    if (!channel) return CO_E_OBJNOTCONNECTED;
    const std::vector<std::uint8_t>& bytes = request.Get()->Bytes();
    // The writer's bytes go straight to SendOneWay with no copy into task memory; they stay valid
    // until request is destroyed at the end of this block.
    return channel->SendOneWay(iMethod, bytes.data(), static_cast<ULONG>(bytes.size()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Marshals into a local writer, then copies into task memory for SendReceive. The buffer is set
// only once the channel is known, and the only failure after that is its own allocation returning
// null, so a failed Request leaves nothing to free.
HRESULT CRpcProxyCore::Request(const SRpcMethod& method, void* const* ppArgs, CComPtr<IRpcChannelBuffer>& channel,
                               RPCOLEMESSAGE* pMessage) {
  CRpcWriter request;
  const HRESULT hr = MarshalArguments(method, ppArgs, &request);
  if (FAILED(hr)) return hr;
  channel = Channel();
  if (!channel) return CO_E_OBJNOTCONNECTED;
  const std::vector<std::uint8_t>& bytes = request.Bytes();
  pMessage->Buffer = CoTaskMemAlloc(bytes.size());
  if (!pMessage->Buffer) return E_OUTOFMEMORY;
  // memcpy is skipped for an empty request, whose data() may be null.
  if (!bytes.empty()) std::memcpy(pMessage->Buffer, bytes.data(), bytes.size());
  pMessage->cbBuffer = static_cast<ULONG>(bytes.size());
  return S_OK;
}

// With no channel the answer is E_NOINTERFACE, not CO_E_OBJNOTCONNECTED.
HRESULT CRpcProxyCore::QueryRemote(REFIID riid, void** ppv) {
  CComPtr<IRpcChannelBuffer> channel = Channel();
  if (!channel) return E_NOINTERFACE;
  try {
    CRpcWriter request;
    request.PutGuid(riid);
    // The request holds only the interface id written by PutGuid, sent in the QueryInterface slot.
    RPCOLEMESSAGE message{CoTaskMemAlloc(request.Bytes().size()), static_cast<ULONG>(request.Bytes().size()),
                          kQueryInterfaceSlot};
    if (!message.Buffer) return E_OUTOFMEMORY;
    std::memcpy(message.Buffer, request.Bytes().data(), request.Bytes().size());
    HRESULT hrCall = S_OK;
    HRESULT hr = channel->SendReceive(&message, &hrCall);
    // A transport failure takes precedence; otherwise the remote call's own status decides, so a
    // missing interface on the far side comes back as that status.
    if (SUCCEEDED(hr)) hr = hrCall;
    std::vector<std::uint8_t> reference;
    if (SUCCEEDED(hr)) {
      const auto* p = static_cast<const std::uint8_t*>(message.Buffer);
      // The reply is copied out before the channel's buffer is freed, because the byte stream
      // built below must own the reference bytes.
      reference.assign(p, p + message.cbBuffer);
    }
    CoTaskMemFree(message.Buffer);
    if (FAILED(hr)) return hr;
    CComPtr<IStream> stream;
    hr = CRpcByteStream::Create(std::move(reference), &stream);
    if (FAILED(hr)) return hr;
    return CoUnmarshalInterface(stream, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CRpcProxyCore::Call(std::uint32_t iMethod, void* const* ppArgs) {
  const SRpcMethod* pMethod = m_itf.Method(iMethod);
  if (!pMethod) return RPC_E_INVALIDMETHOD;
  try {
    CComPtr<IRpcChannelBuffer> channel;
    RPCOLEMESSAGE message{nullptr, 0, iMethod};
    HRESULT hr = Request(*pMethod, ppArgs, channel, &message);
    if (FAILED(hr)) return hr;
    HRESULT hrCall = S_OK;
    hr = channel->SendReceive(&message, &hrCall);
    // Out-parameters are unmarshalled only when both the send and the remote call succeeded. For
    // example, SendReceive returning S_OK with hrCall E_FAIL skips the reply and returns E_FAIL.
    if (SUCCEEDED(hr) && SUCCEEDED(hrCall)) {
      CRpcReader reply(message.Buffer, message.cbBuffer);
      hr = CRpcArguments::UnmarshalReply(*pMethod, ppArgs, &reply);
    }
    CoTaskMemFree(message.Buffer);
    // An unmarshalling or transport failure takes precedence over hrCall; when both succeed, the
    // remote call's own success code is returned.
    return FAILED(hr) ? hr : hrCall;
  } catch (const std::bad_alloc&) {
    // The out-parameters are cleared again, since bad_alloc may be thrown partway through
    // unmarshalling the reply as well as while marshalling.
    CRpcArguments::ClearOut(*pMethod, ppArgs);
    return E_OUTOFMEMORY;
  }
}
