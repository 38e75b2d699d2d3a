// A Unix-domain stream socket that carries frames: the listening socket of a
// process's object server, a server's connection to a client, or a client's
// connection to a server. Owns its descriptor.
//
// Receiving reads ahead: one system call takes whatever has arrived, so that
// a frame usually costs one receive, and a stream of one-way frames fewer.
// One thread at a time receives on a socket (the read-ahead bytes are that
// thread's); sending is safe beside it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/rpc/RpcFrame.h"

class KV_COM_API CRpcSocket {
 public:
  CRpcSocket() = default;
  explicit CRpcSocket(int fd) : m_fd(fd) {}
  ~CRpcSocket();
  CRpcSocket(CRpcSocket&& other) noexcept;
  CRpcSocket& operator=(CRpcSocket&& other) noexcept;
  CRpcSocket(const CRpcSocket&) = delete;
  CRpcSocket& operator=(const CRpcSocket&) = delete;

  // Creates the socket file at path (owner read and write only), replacing
  // a stale one, and listens on it.
  static HRESULT Listen(const std::string& path, CRpcSocket* pSocket);
  // Connects to the socket file at path.
  static HRESULT Connect(const std::string& path, CRpcSocket* pSocket);

  // Waits for the next client; E_ABORT once the socket has been shut down.
  HRESULT Accept(CRpcSocket* pClient) const;
  // Wakes a thread waiting in Accept or in a receive; further calls fail.
  void Shutdown() const;
  // The user id of the process at the other end, as the kernel recorded it
  // when the connection was made.
  HRESULT PeerUid(uid_t* pUid) const;

  // Sends one frame; the header's payload length is set from payload.
  HRESULT SendFrame(SRpcFrameHeader header, const std::vector<std::uint8_t>& payload, int timeoutMs) const {
    return SendFrame(header, payload.data(), payload.size(), timeoutMs);
  }
  HRESULT SendFrame(SRpcFrameHeader header, const void* pvPayload, std::size_t cbPayload, int timeoutMs) const;
  // Sends one frame without waiting: S_OK only when the whole frame went
  // out at once. RPC_E_TIMEOUT when the connection is full (the peer reads
  // too slowly); part of the frame may then have gone, so the connection is
  // of no further use after any failure.
  HRESULT SendFrameNow(SRpcFrameHeader header, const void* pvPayload, std::size_t cbPayload) const;
  // Receives one frame. The first byte may take firstByteTimeoutMs (-1: no
  // limit, for an idle connection); the rest of the frame must follow within
  // timeoutMs. RPC_E_INVALID_HEADER for a frame that is not ours,
  // RPC_E_DISCONNECTED when the peer closed, RPC_E_TIMEOUT when a wait ran out.
  HRESULT ReceiveFrame(SRpcFrameHeader* pHeader, std::vector<std::uint8_t>* pPayload, int firstByteTimeoutMs,
                       int timeoutMs);

  // Raw bytes, for frames made by hand.
  HRESULT SendAll(const void* pv, std::size_t cb, int timeoutMs) const;
  // The bytes of the parts in order (at most IOV_MAX parts); advances them.
  HRESULT SendAll(iovec* pParts, int cParts, int timeoutMs) const { return SendParts(pParts, cParts, timeoutMs); }
  HRESULT ReceiveAll(void* pv, std::size_t cb, int timeoutMs);

  bool IsValid() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

 private:
  HRESULT WaitFor(short events, int timeoutMs) const;
  // Sends the parts in order; advances them as they go.
  HRESULT SendParts(iovec* pParts, int cParts, int timeoutMs) const;
  // Waits up to timeoutMs (-1: no limit) for more bytes and reads ahead
  // whatever has arrived.
  HRESULT ReceiveAhead(int timeoutMs);
  // One receive of up to cb bytes into pv: S_OK with *pcbReceived at least
  // 1, RPC_E_TIMEOUT when nothing came in time (or at once, with
  // MSG_DONTWAIT), RPC_E_DISCONNECTED when the peer closed.
  HRESULT ReceiveSome(void* pv, std::size_t cb, int flags, std::size_t* pcbReceived) const;
  // Makes a blocking receive give up after timeoutMs (-1: never).
  HRESULT SetReceiveTimeout(int timeoutMs);
  // A reply to a call is usually there within some tens of microseconds,
  // and a thread that sleeps for it pays a wake-up on top (about 10 µs on a
  // virtual machine). So a thread about to wait for a frame with a bound,
  // which has nothing else to do, first looks for it for up to kLookFor.
  // Only while a processor is left for the peer: never on one processor,
  // and by fewer threads of the process at once than there are processors.
  void LookBeforeSleeping();
  // Moves up to cb read-ahead bytes to pv; the count moved.
  std::size_t TakeAhead(void* pv, std::size_t cb);
  std::size_t CountAhead() const { return m_aheadEnd - m_aheadBegin; }

  static constexpr std::size_t kAheadSize = 32 * 1024;
  static constexpr std::chrono::microseconds kLookFor{100};

  int m_fd = -1;
  // The receiving thread's: bytes read but not yet taken are
  // m_pAhead[m_aheadBegin, m_aheadEnd).
  std::unique_ptr<std::uint8_t[]> m_pAhead;
  std::size_t m_aheadBegin = 0;
  std::size_t m_aheadEnd = 0;
  int m_receiveTimeoutMs = -1;  // what the socket's receive timeout is set to
};
