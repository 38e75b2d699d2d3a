// A process's object server: listens on its socket under the user's runtime
// folder and runs the calls that other processes make on the objects of its
// table. Each connection has a thread of its own, which calls the objects
// directly; only processes of the same user are served.
#pragma once

#include <mutex>
#include <string>

#include "platform/com/rpc/RpcObjectTable.h"
#include "platform/com/rpc/RpcSocket.h"

class KV_COM_API CRpcServer {
 public:
  // The one server of the process; never destroyed, since connection threads
  // may still run at exit.
  static CRpcServer& Instance();

  // Starts listening on the first call; later calls give the first's result.
  HRESULT Start();
  // The socket path clients connect to (empty before a successful Start).
  std::string Path();
  CRpcObjectTable& Objects() { return m_objects; }

 private:
  CRpcServer() = default;
  ~CRpcServer() = default;

  void AcceptLoop();
  void Serve(CRpcSocket connection);
  // The greeting: S_OK for a peer of this user, E_ACCESSDENIED otherwise.
  bool Greet(const CRpcSocket& connection);

  std::mutex m_lock;
  bool m_bStarted = false;
  HRESULT m_hrStart = S_OK;
  std::string m_path;
  CRpcSocket m_listener;
  CRpcObjectTable m_objects;
};
