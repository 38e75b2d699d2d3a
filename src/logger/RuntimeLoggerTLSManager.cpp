#include "logger/RuntimeLoggerTLSManager.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>

#include "logger/KVRuntimeLoggerAPIImpl.h"
#include "logger/LogToFile.h"

namespace KVRuntimeLogger {
namespace {

// Set once the slots or the manager are gone; read without the manager's
// lock, so it lives outside both.
std::atomic<bool> g_bClosed{false};

void OnThreadExit(void* pLogger);

// The two slots (A: the thread's logger; B: the thread has been served) as
// POSIX thread-specific keys. Their values live in the thread's own
// descriptor, so reading them from a thread that a library started, in a
// module loaded long after, needs no thread-local block made on demand.
class CThreadSlots {
 public:
  CThreadSlots() {
    m_bLogger = pthread_key_create(&m_keyLogger, &OnThreadExit) == 0;
    m_bServed = pthread_key_create(&m_keyServed, nullptr) == 0;
  }
  // The module unloads: no thread's exit may call into it any more.
  ~CThreadSlots() {
    g_bClosed = true;
    if (m_bLogger) pthread_key_delete(m_keyLogger);
    if (m_bServed) pthread_key_delete(m_keyServed);
  }
  CThreadSlots(const CThreadSlots&) = delete;
  CThreadSlots& operator=(const CThreadSlots&) = delete;

  CKVRuntimeLoggerAPI* Logger() const {
    if (!m_bLogger || g_bClosed.load(std::memory_order_relaxed)) return nullptr;
    return static_cast<CKVRuntimeLoggerAPI*>(pthread_getspecific(m_keyLogger));
  }
  // Without working slots every thread counts as served: it has no logger.
  bool Served() const {
    if (!m_bLogger || !m_bServed || g_bClosed.load(std::memory_order_relaxed)) return true;
    return pthread_getspecific(m_keyServed) != nullptr;
  }
  void Set(CKVRuntimeLoggerAPI* pLogger) const {
    if (g_bClosed) return;
    if (m_bLogger) pthread_setspecific(m_keyLogger, pLogger);
    if (m_bServed) pthread_setspecific(m_keyServed, &g_bClosed);  // any non-null value
  }

 private:
  pthread_key_t m_keyLogger{};
  pthread_key_t m_keyServed{};
  bool m_bLogger = false;
  bool m_bServed = false;
};

const CThreadSlots& Slots() {
  static const CThreadSlots slots;
  return slots;
}

// The thread ends: the key's value has been cleared already; a record logged
// by a later exit handler of the thread finds it served and without logger.
void OnThreadExit(void* pLogger) {
  Slots().Set(nullptr);
  CRuntimeLoggerTLSManager::ReleaseThread(static_cast<CKVRuntimeLoggerAPI*>(pLogger));
}

}  // namespace

CKVRuntimeLoggerAPI* GetThreadLogger() {
  const CThreadSlots& slots = Slots();
  if (CKVRuntimeLoggerAPI* pLogger = slots.Logger()) return pLogger;
  if (slots.Served()) return nullptr;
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
}

CRuntimeLoggerTLSManager& CRuntimeLoggerTLSManager::Instance() {
  static CRuntimeLoggerTLSManager manager;
  return manager;
}

CKVRuntimeLoggerAPI* CRuntimeLoggerTLSManager::ServeThread() {
  const CThreadSlots& slots = Slots();
  if (g_bClosed) return nullptr;
  CRuntimeLoggerTLSManager& manager = Instance();
  std::lock_guard<std::mutex> guard(manager.m_lock);
  if (g_bClosed || slots.Served()) return slots.Logger();
  CLogToFile& fileSink = CLogToFile::Instance();
  auto pLogger = std::make_unique<CKVRuntimeLoggerAPIImpl>(fileSink.IsEnabled() ? &fileSink : nullptr);
  if (!pLogger->HasSink()) {
    slots.Set(nullptr);
    return nullptr;
  }
  slots.Set(pLogger.get());
  manager.m_loggers.push_back(std::move(pLogger));
  return slots.Logger();
}

void CRuntimeLoggerTLSManager::ReleaseThread(CKVRuntimeLoggerAPI* pLogger) {
  if (g_bClosed) return;
  CRuntimeLoggerTLSManager& manager = Instance();
  std::lock_guard<std::mutex> guard(manager.m_lock);
  std::erase_if(manager.m_loggers, [&](const auto& p) { return p.get() == pLogger; });
}

}  // namespace KVRuntimeLogger
