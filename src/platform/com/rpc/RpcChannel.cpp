/*
 * The client end of one connection. Create connects, checks that the peer runs as this user and
 * reads its greeting, then sends a call on the AddRef slot to claim the object. Calls that wait
 * for a reply are serialized by m_lock and written under m_writeLock after any queued one-way
 * frames are flushed, so frames reach the socket in order. One-way frames are encoded into
 * m_queued under m_queueLock, and the process's sender is scheduled once per batch; its Flush
 * swaps the batch into m_writing and writes it. Any failure sets m_bBroken, and from then on every
 * send gives RPC_E_DISCONNECTED.
 */
#include "platform/com/rpc/RpcChannel.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcSender.h"

namespace {

constexpr ULONG kAddRefSlot = 1;

// The server's greeting, and that the server runs as this user too.
HRESULT ReadGreeting(CRpcSocket& socket) {
  uid_t uid = 0;
  HRESULT hr = socket.PeerUid(&uid);
  if (FAILED(hr)) return hr;
  // The peer's uid is checked before any byte from it is read.
  if (uid != ::geteuid()) return E_ACCESSDENIED;
  SRpcFrameHeader greeting;
  std::vector<std::uint8_t> payload;
  const int timeoutMs = RpcFrame::CallTimeoutMs();
  hr = socket.ReceiveFrame(&greeting, &payload, timeoutMs, timeoutMs);
  // A header that cannot be decoded means the peer does not speak this protocol, so it counts as a
  // disconnection.
  if (FAILED(hr)) return hr == RPC_E_INVALID_HEADER ? RPC_E_DISCONNECTED : hr;
  if (greeting.kind != ERpcFrameKind::kGreeting) return RPC_E_DISCONNECTED;
  // The greeting carries the server's verdict. A refusal here becomes Create's result.
  return greeting.hr;
}

}  // namespace

CRpcChannel::CRpcChannel(CRpcSocket socket, std::uint64_t objectId, REFIID iid)
    : m_socket(std::move(socket)), m_objectId(objectId), m_iid(iid) {}

HRESULT CRpcChannel::Create(const std::string& path, std::uint64_t objectId, REFIID iid,
                            IRpcChannelBuffer** ppChannel) {
  if (!ppChannel) return E_POINTER;
  *ppChannel = nullptr;
  CRpcSocket socket;
  HRESULT hr = CRpcSocket::Connect(path, &socket);
  if (SUCCEEDED(hr)) hr = ReadGreeting(socket);
  if (FAILED(hr)) return hr;
  CComPtr<IRpcChannelBuffer> channel;
  // Attach takes the count of one from new, so every failure path below releases the channel.
  channel.Attach(new (std::nothrow) CRpcChannel(std::move(socket), objectId, iid));
  if (!channel) return E_OUTOFMEMORY;
  // Claims the object's reference for this connection: the server lets it
  // go when the connection closes. An object no longer exported shows here.
  RPCOLEMESSAGE message{nullptr, 0, kAddRefSlot};
  HRESULT hrCall = S_OK;
  hr = channel->SendReceive(&message, &hrCall);
  // The reply carries no arguments to use, so its buffer is freed whatever the outcome.
  CoTaskMemFree(message.Buffer);
  // A transport failure takes precedence over the server's own result.
  if (FAILED(hr) || FAILED(hrCall)) return FAILED(hr) ? hr : hrCall;
  *ppChannel = channel.Detach();
  return S_OK;
}

HRESULT CRpcChannel::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IRpcChannelBuffer>(this, riid, ppv);
}

ULONG CRpcChannel::Release() {
  const ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}

HRESULT CRpcChannel::Exchange(const RPCOLEMESSAGE& request, SRpcFrameHeader* pReply,
                              std::vector<std::uint8_t>* pArguments) {
  SRpcFrameHeader call;
  call.kind = ERpcFrameKind::kCall;
  // Ids advance only under m_lock, so each call's id is unique on this connection.
  call.callId = m_nextCallId++;
  call.objectId = m_objectId;
  call.iid = m_iid;
  call.iMethod = request.iMethod;
  const int timeoutMs = RpcFrame::CallTimeoutMs();
  HRESULT hr = m_socket.SendFrame(call, request.Buffer, request.cbBuffer, timeoutMs);
  if (SUCCEEDED(hr)) hr = m_socket.ReceiveFrame(pReply, pArguments, timeoutMs, timeoutMs);
  if (FAILED(hr)) return hr == RPC_E_INVALID_HEADER ? RPC_E_DISCONNECTED : hr;
  // A reply of another kind, or for another call (id 6 when 7 was sent), means the stream is out
  // of step.
  if (pReply->kind != ERpcFrameKind::kReply || pReply->callId != call.callId) return RPC_E_DISCONNECTED;
  return S_OK;
}

HRESULT CRpcChannel::SendOneWay(ULONG iMethod, const void* pv, ULONG cb) {
  if (cb > RpcFrame::kMaxPayload) return RPC_E_CLIENT_CANTMARSHAL_DATA;
  SRpcFrameHeader call;
  // The header is encoded here rather than by SendFrame, so every field the frame needs is set.
  call.magic = RpcFrame::kMagic;
  call.version = RpcFrame::kVersion;
  call.kind = ERpcFrameKind::kOneWayCall;
  call.cbPayload = cb;
  call.objectId = m_objectId;
  call.iid = m_iid;
  // The one-way flag is stripped from the slot, because the frame's kind already carries it.
  call.iMethod = iMethod & ~RpcFrame::kOneWayMethod;
  std::uint8_t header[RpcFrame::kHeaderSize];
  RpcFrame::EncodeHeader(call, header);
  bool bSchedule = false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_bBroken) return RPC_E_DISCONNECTED;
    // A full queue ends the connection instead of waiting for it to drain.
    if (m_queued.Size() + sizeof(header) + cb > kMaxQueued) {
      m_bBroken = true;
      return RPC_E_TIMEOUT;
    }
    const std::size_t cbBefore = m_queued.Size();
    try {
      m_queued.Append(header, sizeof(header));
      m_queued.Append(pv, cb);
    } catch (const std::bad_alloc&) {
      // A header queued without its payload would break the stream: the
      // connection ends then.
      if (m_queued.Size() != cbBefore) m_bBroken = true;
      return E_OUTOFMEMORY;
    }
    // Only the frame that finds m_bScheduled false schedules the sender; later frames join that
    // batch until Flush clears the flag.
    bSchedule = !std::exchange(m_bScheduled, true);
  }
  if (bSchedule && !CRpcSender::Instance().Schedule(this)) {
    // If the sender refuses, m_bScheduled stays true and no later frame would schedule it again,
    // so the connection ends instead.
    m_bBroken = true;
    return RPC_E_OUT_OF_RESOURCES;
  }
  return S_OK;
}

void CRpcChannel::Flush() {
  std::lock_guard<std::mutex> guard(m_writeLock);
  // Its outcome shows only through m_bBroken.
  FlushLocked();
}

HRESULT CRpcChannel::FlushLocked() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    // Frames are swapped out under the queue lock, so new one-way frames can queue while the write
    // proceeds outside it. Clearing m_bScheduled lets the next frame schedule the sender again.
    m_writing.Swap(m_queued);
    m_bScheduled = false;
  }
  if (m_writing.Empty() || m_bBroken) {
    m_writing.Clear();
    return m_bBroken ? RPC_E_DISCONNECTED : S_OK;
  }
  const HRESULT hr = m_writing.WriteTo(m_socket, RpcFrame::CallTimeoutMs());
  // The blocks go back at once, for the frames being queued meanwhile.
  m_writing.Clear();
  // A write cut short leaves the stream between frames.
  if (FAILED(hr)) m_bBroken = true;
  return hr;
}

HRESULT CRpcChannel::SendReceive(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) {
  if (!pMessage || !phrCall) return E_POINTER;
  if (pMessage->cbBuffer > RpcFrame::kMaxPayload) {
    // On every path the request buffer is consumed and the message emptied, so the caller never
    // frees it.
    CoTaskMemFree(pMessage->Buffer);
    *pMessage = {nullptr, 0, pMessage->iMethod};
    return RPC_E_CLIENT_CANTMARSHAL_DATA;
  }
  // One-way calls branch off before m_lock, so they never wait behind a call in progress.
  if (pMessage->iMethod & RpcFrame::kOneWayMethod) {
    const HRESULT hr = SendOneWay(pMessage->iMethod, pMessage->Buffer, pMessage->cbBuffer);
    CoTaskMemFree(pMessage->Buffer);
    *pMessage = {nullptr, 0, pMessage->iMethod};
    *phrCall = S_OK;
    return hr;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  SRpcFrameHeader reply;
  std::vector<std::uint8_t> arguments;
  HRESULT hr = m_bBroken ? RPC_E_DISCONNECTED : S_OK;
  try {
    // Holding the write lock from the flush through the reply keeps the sender from writing frames
    // into the middle of this call.
    std::lock_guard<std::mutex> writing(m_writeLock);
    if (SUCCEEDED(hr)) hr = FlushLocked();
    if (SUCCEEDED(hr)) hr = Exchange(*pMessage, &reply, &arguments);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  // A failed exchange leaves the stream between frames: nothing more can
  // travel on this connection.
  if (FAILED(hr)) m_bBroken = true;
  CoTaskMemFree(pMessage->Buffer);
  *pMessage = {nullptr, 0, pMessage->iMethod};
  if (FAILED(hr)) return hr;
  // The reply arguments are handed over in task memory, which the caller frees.
  pMessage->Buffer = CoTaskMemAlloc(arguments.size());
  if (!pMessage->Buffer) return E_OUTOFMEMORY;
  if (!arguments.empty()) std::memcpy(pMessage->Buffer, arguments.data(), arguments.size());
  pMessage->cbBuffer = static_cast<ULONG>(arguments.size());
  *phrCall = reply.hr;
  return S_OK;
}
