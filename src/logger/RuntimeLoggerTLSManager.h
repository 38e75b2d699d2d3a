// The per-thread loggers of the process: two thread-local slots per thread
// (slot A: the thread's logger or null; slot B: the thread has been served),
// the set of logger objects made so far, and the lock under which they are
// made. A thread's logger lives until the thread ends or the module unloads.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {

class CRuntimeLoggerTLSManager {
 public:
  // The first request of a thread: makes its logger, or records that it has none.
  static CKVRuntimeLoggerAPI* ServeThread();
  // The calling thread ends: its logger is destroyed.
  static void ReleaseThread(CKVRuntimeLoggerAPI* pLogger);

 private:
  CRuntimeLoggerTLSManager();
  // The module unloads: every logger is destroyed and no new one is made.
  ~CRuntimeLoggerTLSManager();
  static CRuntimeLoggerTLSManager& Instance();

  std::mutex m_lock;  // serialises making and destroying loggers
  std::vector<std::unique_ptr<CKVRuntimeLoggerAPI>> m_loggers;
};

}  // namespace KVRuntimeLogger
