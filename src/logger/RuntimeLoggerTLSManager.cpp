#include "logger/RuntimeLoggerTLSManager.h"

#include <algorithm>
#include <atomic>

#include "logger/KVRuntimeLoggerAPIImpl.h"
#include "logger/LogToFile.h"

namespace KVRuntimeLogger {
namespace {

// Both slots in one thread-local block, constant-initialised: a thread
// without a sink pays one thread-local read per log call.
struct SThreadSlots {
  CKVRuntimeLoggerAPI* pLogger;  // slot A
  bool bServed;                  // slot B
};
thread_local SThreadSlots t_slots{nullptr, false};

// Set once the manager is gone; read without the manager's lock, so it lives
// outside the manager.
std::atomic<bool> g_bClosed{false};

// Destroys the thread's logger when the thread ends. Touched only on the
// thread's first request, so the common path keeps its single read.
struct SThreadExitGuard {
  ~SThreadExitGuard() {
    CKVRuntimeLoggerAPI* pLogger = t_slots.pLogger;
    t_slots = {nullptr, true};
    if (pLogger) CRuntimeLoggerTLSManager::ReleaseThread(pLogger);
  }
};

}  // namespace

CKVRuntimeLoggerAPI* GetThreadLogger() {
  if (CKVRuntimeLoggerAPI* pLogger = t_slots.pLogger) return pLogger;
  if (t_slots.bServed) return nullptr;
  return CRuntimeLoggerTLSManager::ServeThread();
}

CRuntimeLoggerTLSManager::CRuntimeLoggerTLSManager() {
  // The file sink is made first so that it outlives every logger using it.
  CLogToFile::Instance();
}

CRuntimeLoggerTLSManager::~CRuntimeLoggerTLSManager() {
  std::lock_guard<std::mutex> guard(m_lock);
  g_bClosed = true;
  m_loggers.clear();
  t_slots = {nullptr, true};
}

CRuntimeLoggerTLSManager& CRuntimeLoggerTLSManager::Instance() {
  static CRuntimeLoggerTLSManager manager;
  return manager;
}

CKVRuntimeLoggerAPI* CRuntimeLoggerTLSManager::ServeThread() {
  if (g_bClosed) {
    t_slots.bServed = true;
    return nullptr;
  }
  CRuntimeLoggerTLSManager& manager = Instance();
  std::lock_guard<std::mutex> guard(manager.m_lock);
  if (t_slots.pLogger || t_slots.bServed) return t_slots.pLogger;
  CLogToFile& fileSink = CLogToFile::Instance();
  auto pLogger = std::make_unique<CKVRuntimeLoggerAPIImpl>(fileSink.IsEnabled() ? &fileSink : nullptr);
  t_slots.bServed = true;
  if (!pLogger->HasSink()) return nullptr;
  thread_local SThreadExitGuard exitGuard;
  t_slots.pLogger = pLogger.get();
  manager.m_loggers.push_back(std::move(pLogger));
  return t_slots.pLogger;
}

void CRuntimeLoggerTLSManager::ReleaseThread(CKVRuntimeLoggerAPI* pLogger) {
  if (g_bClosed) return;
  CRuntimeLoggerTLSManager& manager = Instance();
  std::lock_guard<std::mutex> guard(manager.m_lock);
  std::erase_if(manager.m_loggers, [&](const auto& p) { return p.get() == pLogger; });
}

}  // namespace KVRuntimeLogger
