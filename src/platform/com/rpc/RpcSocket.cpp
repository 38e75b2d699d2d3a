/*
 * Wraps a Unix-domain stream socket for the framed RPC protocol. Sends go through SendParts, which
 * writes header and payload with one nonblocking sendmsg and polls for room only when needed,
 * against a deadline. Receives go through a read-ahead buffer: ReceiveAhead fills it with one recv
 * that may wait under SO_RCVTIMEO, TakeAhead drains it, and ReceiveAll combines the two with
 * direct reads for large remainders. ReceiveFrame reads a header and then its payload. Every
 * receive drains the read-ahead before reading more, which ReceiveAhead relies on.
 */
#include "platform/com/rpc/RpcSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "platform/com/rpc/RpcError.h"

namespace {

HRESULT LastError() { return RpcError::FromErrno(errno); }

// A path is rejected when it would leave no room in sun_path for its terminating null, which
// memcpy copies along with it.
HRESULT MakeAddress(const std::string& path, sockaddr_un* pAddress) {
  *pAddress = {};
  pAddress->sun_family = AF_UNIX;
  if (path.size() >= sizeof(pAddress->sun_path)) return RpcError::FromErrno(ENAMETOOLONG);
  std::memcpy(pAddress->sun_path, path.c_str(), path.size() + 1);
  return S_OK;
}

// A new socket and the address of path, for binding or connecting.
HRESULT NewSocket(const std::string& path, sockaddr_un* pAddress, CRpcSocket* pSocket) {
  const HRESULT hr = MakeAddress(path, pAddress);
  if (FAILED(hr)) return hr;
  // SOCK_CLOEXEC keeps the descriptor out of programs this process executes.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return LastError();
  *pSocket = CRpcSocket(fd);
  return S_OK;
}

// The milliseconds left until deadline, at least 0.
int Remaining(std::chrono::steady_clock::time_point deadline) {
  // Example: a deadline 250 ms away gives 250. One already past gives 0, with which poll only
  // checks readiness and returns at once.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CRpcSocket::~CRpcSocket() {
  if (m_fd >= 0) ::close(m_fd);
}

// Delegates to move assignment; the source is left with no descriptor, an empty read-ahead and no
// receive timeout recorded.
CRpcSocket::CRpcSocket(CRpcSocket&& other) noexcept { *this = std::move(other); }

CRpcSocket& CRpcSocket::operator=(CRpcSocket&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_pAhead = std::move(other.m_pAhead);
    m_aheadBegin = std::exchange(other.m_aheadBegin, 0);
    m_aheadEnd = std::exchange(other.m_aheadEnd, 0);
    // The recorded timeout moves with the descriptor, since SO_RCVTIMEO belongs to the socket
    // itself.
    m_receiveTimeoutMs = std::exchange(other.m_receiveTimeoutMs, -1);
  }
  return *this;
}

HRESULT CRpcSocket::Listen(const std::string& path, CRpcSocket* pSocket) {
  sockaddr_un address;
  CRpcSocket socket;
  const HRESULT hr = NewSocket(path, &address, &socket);
  if (FAILED(hr)) return hr;
  ::unlink(path.c_str());
  if (::bind(socket.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return LastError();
  // The folder is the owner's alone already; the file says so too.
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket.m_fd, SOMAXCONN) != 0) return LastError();
  *pSocket = std::move(socket);
  return S_OK;
}

HRESULT CRpcSocket::Connect(const std::string& path, CRpcSocket* pSocket) {
  sockaddr_un address;
  CRpcSocket socket;
  const HRESULT hr = NewSocket(path, &address, &socket);
  if (FAILED(hr)) return hr;
  // A server whose backlog is full would hold connect: the wait is bounded
  // like every other.
  const int timeoutMs = RpcFrame::CallTimeoutMs();
  // Example: 2500 ms becomes 2 seconds and 500000 microseconds.
  const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Besides bounding connect, this send timeout stays set on the socket for its later blocking
  // writes.
  if (::setsockopt(socket.m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0) return LastError();
  if (::connect(socket.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return LastError();
  *pSocket = std::move(socket);
  return S_OK;
}

HRESULT CRpcSocket::Accept(CRpcSocket* pClient) const {
  for (;;) {
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      *pClient = CRpcSocket(fd);
      return S_OK;
    }
    // EINTR and ECONNABORTED (a client that left before being accepted) retry. EINVAL, which
    // accept gives on a socket that no longer listens, becomes E_ABORT, the value on which
    // CRpcServer::AcceptLoop returns.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return errno == EINVAL ? E_ABORT : LastError();
  }
}

void CRpcSocket::Shutdown() const { ::shutdown(m_fd, SHUT_RDWR); }

HRESULT CRpcSocket::PeerUid(uid_t* pUid) const {
  ucred credentials{};
  socklen_t cb = sizeof(credentials);
  // SO_PEERCRED gives the credentials of the connected peer process; CRpcServer::Greet compares
  // this uid with its own effective uid.
  if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &cb) != 0) return LastError();
  *pUid = credentials.uid;
  return S_OK;
}

HRESULT CRpcSocket::WaitFor(short events, int timeoutMs) const {
  pollfd entry{m_fd, events, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, timeoutMs);
    // Any reported event, an error or hangup included, counts as ready; the read or write that
    // follows meets the actual condition.
    if (n > 0) return S_OK;
    if (n == 0) return RPC_E_TIMEOUT;
    if (errno != EINTR) return LastError();
  }
}

HRESULT CRpcSocket::SendAll(const void* pv, std::size_t cb, int timeoutMs) const {
  iovec part{const_cast<void*>(pv), cb};
  return SendParts(&part, 1, timeoutMs);
}

// Sends what it can at once and waits for room only when the socket has
// none: a call and its answer cost one system call each way.
HRESULT CRpcSocket::SendParts(iovec* pParts, int cParts, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  msghdr message{};
  message.msg_iov = pParts;
  message.msg_iovlen = static_cast<std::size_t>(cParts);
  while (message.msg_iovlen > 0) {
    // Empty parts are stepped over here, so sendmsg is never called with a zero-length first part,
    // and the loop ends once every part is used up.
    if (message.msg_iov->iov_len == 0) {
      ++message.msg_iov;
      --message.msg_iovlen;
      continue;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; MSG_DONTWAIT keeps
    // a full socket from blocking past the deadline.
    const ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const HRESULT hr = WaitFor(POLLOUT, Remaining(deadline));
      if (FAILED(hr)) return hr;
      continue;
    }
    if (n < 0) return LastError();
    // Advances the caller's iovec array in place past the n bytes sent. Example: parts of 16 and
    // 100 bytes with n = 40 use up the first, then shrink the second to 76 bytes. When n ends
    // exactly on a part's end, that part stays with length 0 for the check at the loop's top.
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t taken = std::min(left, message.msg_iov->iov_len);
      message.msg_iov->iov_base = static_cast<std::uint8_t*>(message.msg_iov->iov_base) + taken;
      message.msg_iov->iov_len -= taken;
      left -= taken;
      if (message.msg_iov->iov_len == 0 && left > 0) {
        ++message.msg_iov;
        --message.msg_iovlen;
      }
    }
  }
  return S_OK;
}

HRESULT CRpcSocket::SetReceiveTimeout(int timeoutMs) {
  // The last value set is cached, so receives repeating the same timeout skip setsockopt.
  if (timeoutMs == m_receiveTimeoutMs) return S_OK;
  // A zero time means no limit.
  const timeval timeout = timeoutMs < 0 ? timeval{0, 0} : timeval{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) return LastError();
  m_receiveTimeoutMs = timeoutMs;
  return S_OK;
}

// A blocking receive with the socket's timeout waits in the same system call
// that reads: a reply that is not there yet costs no extra poll.
HRESULT CRpcSocket::ReceiveAhead(int timeoutMs) {
  if (!m_pAhead) {
    // The read-ahead buffer is allocated on the first receive and kept for the socket's life.
    m_pAhead.reset(new (std::nothrow) std::uint8_t[kAheadSize]);
    if (!m_pAhead) return E_OUTOFMEMORY;
  }
  // Every receive takes what was read ahead before it reads more, so the
  // read-ahead is empty here (TakeAhead rewinds it).
  if (CountAhead() > 0) return S_OK;
  // A zero timeout reads without waiting; any other value, including a negative one for no limit,
  // blocks inside recv under SO_RCVTIMEO.
  int flags = MSG_DONTWAIT;
  if (timeoutMs != 0) {
    const HRESULT hr = SetReceiveTimeout(timeoutMs);
    if (FAILED(hr)) return hr;
    flags = 0;
  }
  // The read-ahead is empty here, so the bytes land at offset 0 and m_aheadEnd records how many
  // arrived.
  return ReceiveSome(m_pAhead.get(), kAheadSize, flags, &m_aheadEnd);
}

HRESULT CRpcSocket::ReceiveSome(void* pv, std::size_t cb, int flags, std::size_t* pcbReceived) const {
  for (;;) {
    const ssize_t n = ::recv(m_fd, pv, cb, flags);
    if (n > 0) {
      *pcbReceived = static_cast<std::size_t>(n);
      return S_OK;
    }
    // recv returning 0 means the peer closed; a timed-out blocking read and an empty nonblocking
    // read both come back as RPC_E_TIMEOUT.
    if (n == 0) return RPC_E_DISCONNECTED;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? RPC_E_TIMEOUT : LastError();
  }
}

std::size_t CRpcSocket::TakeAhead(void* pv, std::size_t cb) {
  const std::size_t taken = std::min(cb, CountAhead());
  if (taken == 0) return 0;
  std::memcpy(pv, m_pAhead.get() + m_aheadBegin, taken);
  m_aheadBegin += taken;
  // Once drained, both ends rewind to 0, which lets ReceiveAhead refill from the start of the
  // buffer.
  if (m_aheadBegin == m_aheadEnd) m_aheadBegin = m_aheadEnd = 0;
  return taken;
}

HRESULT CRpcSocket::ReceiveAll(void* pv, std::size_t cb, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* p = static_cast<std::uint8_t*>(pv);
  for (;;) {
    const std::size_t taken = TakeAhead(p, cb);
    p += taken;
    cb -= taken;
    if (cb == 0) return S_OK;
    // A large rest goes straight to its place; a small one through the
    // read-ahead, which may pick up the next frame with it.
    HRESULT hr = S_OK;
    // Example: needing 10 bytes fills the read-ahead and loops to take them. Needing kAheadSize or
    // more reads into the destination directly, keeping whatever partial count arrived.
    if (cb >= kAheadSize) {
      std::size_t received = 0;
      hr = ReceiveSome(p, cb, MSG_DONTWAIT, &received);
      p += received;
      cb -= received;
      if (SUCCEEDED(hr)) continue;
    } else {
      hr = ReceiveAhead(0);
    }
    // Only an empty socket waits, and only for what is left of the deadline; a closed peer or any
    // other error ends the receive.
    if (hr == RPC_E_TIMEOUT) hr = WaitFor(POLLIN, Remaining(deadline));
    if (FAILED(hr)) return hr;
  }
}

HRESULT CRpcSocket::SendFrame(SRpcFrameHeader header, const void* pvPayload, std::size_t cbPayload,
                              int timeoutMs) const {
  if (cbPayload > RpcFrame::kMaxPayload) return RPC_E_OUT_OF_RESOURCES;
  header.magic = RpcFrame::kMagic;
  header.version = RpcFrame::kVersion;
  header.cbPayload = static_cast<std::uint32_t>(cbPayload);
  std::uint8_t bytes[RpcFrame::kHeaderSize];
  RpcFrame::EncodeHeader(header, bytes);
  // Header and payload go out as two parts of one sendmsg; an empty payload part is skipped by
  // SendParts.
  iovec parts[2] = {{bytes, sizeof(bytes)}, {const_cast<void*>(pvPayload), cbPayload}};
  return SendParts(parts, 2, timeoutMs);
}

HRESULT CRpcSocket::SendFrameNow(SRpcFrameHeader header, const void* pvPayload, std::size_t cbPayload) const {
  if (cbPayload > RpcFrame::kMaxPayload) return RPC_E_OUT_OF_RESOURCES;
  header.magic = RpcFrame::kMagic;
  header.version = RpcFrame::kVersion;
  header.cbPayload = static_cast<std::uint32_t>(cbPayload);
  std::uint8_t bytes[RpcFrame::kHeaderSize];
  RpcFrame::EncodeHeader(header, bytes);
  iovec parts[2] = {{bytes, sizeof(bytes)}, {const_cast<void*>(pvPayload), cbPayload}};
  msghdr message{};
  message.msg_iov = parts;
  // With no payload only the header part is passed, so sendmsg never sees a zero-length part.
  message.msg_iovlen = cbPayload > 0 ? 2 : 1;
  ssize_t n = 0;
  do {
    n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return LastError();
  // This is a single nonblocking attempt. A send that takes less than the whole frame reports
  // RPC_E_TIMEOUT, and an error from sendmsg reports what RpcError::FromErrno makes of errno.
  return static_cast<std::size_t>(n) == sizeof(bytes) + cbPayload ? S_OK : RPC_E_TIMEOUT;
}

void CRpcSocket::LookBeforeSleeping() {
  // One fewer than the hardware threads may look at once. With one CPU, or an unknown count (0),
  // the limit is 0 or -1 and no thread ever looks.
  static const int s_cMaxLooking = static_cast<int>(std::thread::hardware_concurrency()) - 1;
  static std::atomic<int> s_cLooking{0};
  // fetch_add returns the count before this caller, so with a limit of 3 only the first three
  // callers look; the decrement below runs for every caller, looker or not, keeping the count
  // balanced.
  if (s_cLooking.fetch_add(1) < s_cMaxLooking) {
    const auto end = std::chrono::steady_clock::now() + kLookFor;
    // A frame ends the look, and so does a failure, which the receive that
    // follows meets again.
    while (CountAhead() == 0 && std::chrono::steady_clock::now() < end && ReceiveAhead(0) == RPC_E_TIMEOUT) {
    }
  }
  --s_cLooking;
}

HRESULT CRpcSocket::ReceiveFrame(SRpcFrameHeader* pHeader, std::vector<std::uint8_t>* pPayload,
                                 int firstByteTimeoutMs, int timeoutMs) {
  // Only a bounded first wait looks before sleeping: with firstByteTimeoutMs of -1, as the
  // server's idle wait passes, the thread goes straight to a blocking recv.
  if (CountAhead() == 0 && firstByteTimeoutMs > 0) LookBeforeSleeping();
  if (CountAhead() == 0) {
    // The first byte may take firstByteTimeoutMs; every later read of the frame is bounded by
    // timeoutMs.
    const HRESULT hr = ReceiveAhead(firstByteTimeoutMs);
    if (FAILED(hr)) return hr;
  }
  std::uint8_t bytes[RpcFrame::kHeaderSize];
  HRESULT hr = ReceiveAll(bytes, sizeof(bytes), timeoutMs);
  if (FAILED(hr)) return hr;
  // A header that DecodeHeader rejects gives RPC_E_INVALID_HEADER, and no payload is read.
  if (!RpcFrame::DecodeHeader(bytes, pHeader)) return RPC_E_INVALID_HEADER;
  // resize keeps a reused vector's capacity from frame to frame; a zero-length payload makes
  // ReceiveAll return S_OK at once.
  pPayload->resize(pHeader->cbPayload);
  return ReceiveAll(pPayload->data(), pPayload->size(), timeoutMs);
}
