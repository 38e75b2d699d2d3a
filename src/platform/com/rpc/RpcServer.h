// A process's object server: listens on its socket under the user's runtime
// folder and runs the calls that other processes make on the objects of its
// table. Each connection has a thread of its own, which calls the objects
// directly; only processes of the same user are served.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/com/rpc/RpcObjectTable.h"
#include "platform/com/rpc/RpcSocket.h"

class KV_COM_API CRpcServer {
 public:
  // The one server of the process; never destroyed, since connection threads
  // may still run at exit.
  static CRpcServer& Instance();

  // Starts listening unless it already does; a failed start (no runtime
  // folder, say) is tried again by the next call. A forked child starts a
  // server of its own.
  HRESULT Start();
  // The socket path clients connect to (empty before a successful Start in
  // this process).
  std::string Path();
  CRpcObjectTable& Objects() { return m_objects; }

 private:
  CRpcServer() = default;
  ~CRpcServer() = default;

  void AcceptLoop();
  void Serve(CRpcSocket connection);
  void ServeCalls(CRpcSocket& connection, CRpcObjectTable::SConnection* pHeld);
  // A call sent one-way: run, and answered with nothing.
  void RunOneWay(const SRpcFrameHeader& request, std::vector<std::uint8_t>* pArguments,
                 CRpcObjectTable::SConnection* pHeld);
  // The greeting: S_OK for a peer of this user, E_ACCESSDENIED otherwise.
  bool Greet(const CRpcSocket& connection);

  // Connections served at once; the ones over it are closed unanswered.
  static constexpr int kMaxConnections = 256;

  std::mutex m_lock;
  std::string m_path;  // set once listening
  pid_t m_pid = 0;     // the process that listens: a forked child does not
  CRpcSocket m_listener;
  CRpcObjectTable m_objects;
  std::atomic<int> m_cConnections{0};
};
