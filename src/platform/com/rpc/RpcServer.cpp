#include "platform/com/rpc/RpcServer.h"

#include <unistd.h>

#include <new>
#include <thread>

#include "platform/com/rpc/RpcEndpoint.h"

CRpcServer& CRpcServer::Instance() {
  static CRpcServer* server = new CRpcServer();
  return *server;
}

HRESULT CRpcServer::Start() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bStarted) return m_hrStart;
  m_bStarted = true;
  std::string path;
  m_hrStart = RpcEndpoint::NewSocketPath(&path);
  if (SUCCEEDED(m_hrStart)) m_hrStart = CRpcSocket::Listen(path, &m_listener);
  if (FAILED(m_hrStart)) return m_hrStart;
  try {
    std::thread(&CRpcServer::AcceptLoop, this).detach();
  } catch (const std::system_error&) {
    m_hrStart = RPC_E_OUT_OF_RESOURCES;
    return m_hrStart;
  }
  m_path = path;
  return S_OK;
}

std::string CRpcServer::Path() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_path;
}

void CRpcServer::AcceptLoop() {
  for (;;) {
    CRpcSocket connection;
    const HRESULT hr = m_listener.Accept(&connection);
    if (hr == E_ABORT) return;
    if (FAILED(hr)) continue;
    try {
      std::thread(&CRpcServer::Serve, this, std::move(connection)).detach();
    } catch (const std::system_error&) {
      // No thread for it: the connection closes and the client hears so.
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
  if (!Greet(connection)) return;
  std::vector<std::uint8_t> arguments;
  for (;;) {
    // An idle connection may wait for its next call as long as it likes; a
    // frame that has begun must arrive whole within the bound. Anything that
    // is not a whole call frame of ours closes this connection only.
    SRpcFrameHeader request;
    HRESULT hr = connection.ReceiveFrame(&request, &arguments, -1, RpcFrame::CallTimeoutMs());
    if (FAILED(hr) || request.kind != ERpcFrameKind::kCall) return;
    SRpcFrameHeader reply = request;
    reply.kind = ERpcFrameKind::kReply;
    try {
      reply.hr = m_objects.Dispatch(request, &arguments);
    } catch (const std::bad_alloc&) {
      reply.hr = E_OUTOFMEMORY;
      arguments.clear();
    }
    if (FAILED(connection.SendFrame(reply, arguments, RpcFrame::CallTimeoutMs()))) return;
  }
}
