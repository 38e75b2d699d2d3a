// The channel under a proxy: its own connection to the server of the
// object's process, over which it sends the calls of one exported object.
// One call at a time travels on it; every wait is bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ProxyStub.h"
#include "platform/com/rpc/RpcFrameQueue.h"
#include "platform/com/rpc/RpcSocket.h"

class KV_COM_API CRpcChannel final : public IRpcChannelBuffer {
 public:
  // Connects to the server at path, reads its greeting and claims the
  // object for the connection: E_ACCESSDENIED when the server refuses this
  // user or is run by another user, RPC_E_DISCONNECTED when nothing listens
  // there, RPC_E_INVALID_OBJECT when the object is no longer exported.
  static HRESULT Create(const std::string& path, std::uint64_t objectId, REFIID iid, IRpcChannelBuffer** ppChannel);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override;

  // After the connection has failed once, every call gives
  // RPC_E_DISCONNECTED. A slot marked with RpcFrame::kOneWayMethod is sent
  // one-way: queued for the process's sender, with no reply (*phrCall S_OK,
  // an empty buffer); RPC_E_TIMEOUT when the queue is full because the peer
  // does not keep up, which ends the connection too. A call that waits for
  // its reply goes out after the frames queued before it.
  HRESULT SendReceive(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) override;
  // Queues the frame for the process's sender, as above.
  HRESULT SendOneWay(ULONG iMethod, const void* pv, ULONG cb) override;

  // The sender's part: writes the queued frames, within the bound of every
  // wait; a failed write ends the connection.
  void Flush();

 private:
  CRpcChannel(CRpcSocket socket, std::uint64_t objectId, REFIID iid);
  ~CRpcChannel() = default;
  // Writes the queued frames; the caller holds m_writeLock.
  HRESULT FlushLocked();
  HRESULT Exchange(const RPCOLEMESSAGE& request, SRpcFrameHeader* pReply, std::vector<std::uint8_t>* pArguments);

  std::atomic<ULONG> m_cRef{1};
  std::mutex m_lock;  // one call at a time
  CRpcSocket m_socket;
  std::uint64_t m_objectId;
  IID m_iid;
  std::uint32_t m_nextCallId = 1;
  std::atomic<bool> m_bBroken{false};

  // The most one-way frames may wait: beyond it the peer is not keeping up.
  static constexpr std::size_t kMaxQueued = 4u << 20;
  std::mutex m_writeLock;  // one writer of the socket at a time
  std::mutex m_queueLock;  // guards the two below
  CRpcFrameQueue m_queued;    // one-way frames not yet written
  bool m_bScheduled = false;  // the sender will flush them
  CRpcFrameQueue m_writing;  // the frames being written, under m_writeLock
};
