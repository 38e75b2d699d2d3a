#include "platform/com/rpc/RpcServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/com/rpc/RpcEndpoint.h"

CRpcServer& CRpcServer::Instance() {
  static CRpcServer* server = new CRpcServer();
  return *server;
}

HRESULT CRpcServer::Start() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_path.empty() && m_pid == ::getpid()) return S_OK;
  // A forked child has the parent's listening socket, but not its accepting
  // thread: it serves on a socket of its own.
  if (!m_path.empty()) {
    m_path.clear();
    m_listener = CRpcSocket();
  }
  std::string path;
  HRESULT hr = RpcEndpoint::NewSocketPath(&path);
  if (SUCCEEDED(hr)) hr = CRpcSocket::Listen(path, &m_listener);
  if (FAILED(hr)) return hr;
  try {
    std::thread(&CRpcServer::AcceptLoop, this).detach();
  } catch (const std::system_error&) {
    ::unlink(path.c_str());
    m_listener = CRpcSocket();
    return RPC_E_OUT_OF_RESOURCES;
  }
  m_path = path;
  m_pid = ::getpid();
  // The socket file goes with the process (when it exits normally); a
  // forked child that exits leaves its parent's.
  std::atexit([] {
    CRpcServer& server = Instance();
    if (server.m_pid == ::getpid()) ::unlink(server.m_path.c_str());
  });
  return S_OK;
}

std::string CRpcServer::Path() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pid == ::getpid() ? m_path : std::string();
}

void CRpcServer::AcceptLoop() {
  for (;;) {
    CRpcSocket connection;
    const HRESULT hr = m_listener.Accept(&connection);
    if (hr == E_ABORT) return;
    if (FAILED(hr)) {
      // Out of descriptors, say: give the serving threads a moment to close some.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (m_cConnections.load() >= kMaxConnections) continue;  // closed: the client hears so
    try {
      ++m_cConnections;
      std::thread(&CRpcServer::Serve, this, std::move(connection)).detach();
    } catch (const std::system_error&) {
      --m_cConnections;
    }
  }
}

bool CRpcServer::Greet(const CRpcSocket& connection) {
  uid_t uid = 0;
  const bool bSameUser = SUCCEEDED(connection.PeerUid(&uid)) && uid == ::geteuid();
  SRpcFrameHeader greeting;
  greeting.kind = ERpcFrameKind::kGreeting;
  greeting.hr = bSameUser ? S_OK : E_ACCESSDENIED;
  const HRESULT hr = connection.SendFrame(greeting, {}, RpcFrame::CallTimeoutMs());
  return bSameUser && SUCCEEDED(hr);
}

void CRpcServer::Serve(CRpcSocket connection) {
  CRpcObjectTable::SConnection held;
  if (Greet(connection)) ServeCalls(connection, &held);
  // A client that went without releasing (it died, or its connection
  // broke) gives up the references it claimed, and those handed out to it
  // that it never claimed.
  m_objects.Close(&held);
  --m_cConnections;
}

void CRpcServer::ServeCalls(CRpcSocket& connection, CRpcObjectTable::SConnection* pHeld) {
  std::vector<std::uint8_t> arguments;
  for (;;) {
    // An idle connection may wait for its next call as long as it likes; a
    // frame that has begun must arrive whole within the bound. Anything that
    // is not a whole call frame of ours closes this connection only.
    SRpcFrameHeader request;
    HRESULT hr = connection.ReceiveFrame(&request, &arguments, -1, RpcFrame::CallTimeoutMs());
    if (FAILED(hr)) return;
    if (request.kind == ERpcFrameKind::kOneWayCall) {
      RunOneWay(request, &arguments, pHeld);
      continue;
    }
    if (request.kind != ERpcFrameKind::kCall) return;
    SRpcFrameHeader reply = request;
    reply.kind = ERpcFrameKind::kReply;
    try {
      reply.hr = m_objects.Dispatch(request, &arguments, pHeld);
    } catch (const std::bad_alloc&) {
      reply.hr = E_OUTOFMEMORY;
      arguments.clear();
    }
    if (arguments.size() > RpcFrame::kMaxPayload) {
      reply.hr = RPC_E_SERVER_CANTMARSHAL_DATA;
      arguments.clear();
    }
    if (FAILED(connection.SendFrame(reply, arguments, RpcFrame::CallTimeoutMs()))) return;
  }
}

void CRpcServer::RunOneWay(const SRpcFrameHeader& request, std::vector<std::uint8_t>* pArguments,
                           CRpcObjectTable::SConnection* pHeld) {
  // Nobody waits for the result: a failure is the sender's to miss.
  try {
    m_objects.Dispatch(request, pArguments, pHeld);
  } catch (const std::bad_alloc&) {
  }
}
