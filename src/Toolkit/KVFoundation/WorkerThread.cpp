/*
 * Runs an IThreadRunnable on a POSIX thread that CWorkerThread starts, names and joins. Start
 * packs the runnable, the keep-alive owner and the cut name into a heap SThreadStart that
 * ThreadRoutine takes over, so the new thread touches only that block and the runnable. Run's exit
 * code travels back through the thread's result pointer, which Wait unpacks after a join with or
 * without a realtime deadline. m_bAttached ties the calls together: Start needs it false, Wait
 * needs it true, and the destructor detaches a thread still attached.
 */
#include "Toolkit/KVFoundation/WorkerThread.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// What the new thread needs, handed over on the heap so that the thread
// never reads the object that started it.
struct SThreadStart {
  IThreadRunnable* pRunnable;
  // Released only when ThreadRoutine frees the block, which is after Run has returned.
  std::shared_ptr<void> pKeepAlive;
  char szName[CWorkerThread::kMaxNameBytes + 1];
};

struct SAttributes {
  pthread_attr_t attr;
  // Wrapping the attribute object destroys it on every return path of Start, including the early
  // failures.
  SAttributes() { pthread_attr_init(&attr); }
  ~SAttributes() { pthread_attr_destroy(&attr); }
};

// The absolute realtime deadline dwMilliseconds from now.
timespec DeadlineAfter(DWORD dwMilliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += static_cast<time_t>(dwMilliseconds / 1000);
  // Example: 2500 ms from 10 s 700,000,000 ns gives 12 s 1,200,000,000 ns, which the carry below
  // turns into 13 s 200,000,000 ns.
  deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

}  // namespace

CWorkerThread::CWorkerThread(IThreadRunnable* pRunnable, const char* pszName, DWORD dwStackSize)
    : m_pRunnable(pRunnable), m_pszName(pszName), m_dwStackSize(dwStackSize) {}

CWorkerThread::~CWorkerThread() {
  if (m_bAttached) pthread_detach(m_hThread);
}

void CWorkerThread::CutName(const char* pszName, char (&szOut)[kMaxNameBytes + 1]) {
  size_t cb = pszName ? std::strlen(pszName) : 0;
  if (cb > kMaxNameBytes) {
    cb = kMaxNameBytes;
    // Back off continuation bytes (10xxxxxx) and the lead byte they follow.
    while (cb > 0 && (static_cast<unsigned char>(pszName[cb]) & 0xC0) == 0x80) --cb;
  }
  if (cb) std::memcpy(szOut, pszName, cb);
  szOut[cb] = '\0';
}

void* CWorkerThread::ThreadRoutine(void* pArgument) {
  const std::unique_ptr<SThreadStart> start(static_cast<SThreadStart*>(pArgument));
  if (start->szName[0]) pthread_setname_np(pthread_self(), start->szName);
  const DWORD dwExitCode = start->pRunnable->Run();
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(dwExitCode));
}

bool CWorkerThread::Start(std::shared_ptr<void> pKeepAlive) {
  if (m_bAttached || !m_pRunnable) return false;
  SAttributes attributes;
  if (m_dwStackSize) {
    const int err = pthread_attr_setstacksize(&attributes.attr, m_dwStackSize);
    if (err) {
      m_dwLastError = static_cast<DWORD>(err);
      return false;
    }
  }
  auto start = std::make_unique<SThreadStart>();
  start->pRunnable = m_pRunnable;
  start->pKeepAlive = std::move(pKeepAlive);
  CutName(m_pszName, start->szName);
  const int err = pthread_create(&m_hThread, &attributes.attr, &ThreadRoutine, start.get());
  if (err) {
    m_dwLastError = static_cast<DWORD>(err);
    return false;
  }
  start.release();  // the thread owns it now
  m_bAttached = true;
  m_dwExitCode = 0;
  return true;
}

bool CWorkerThread::Wait(DWORD dwMilliseconds) {
  if (!m_bAttached) return false;
  void* pResult = nullptr;
  int err = 0;
  if (dwMilliseconds == kInfinite) {
    err = pthread_join(m_hThread, &pResult);
  } else {
    const timespec deadline = DeadlineAfter(dwMilliseconds);
    err = pthread_timedjoin_np(m_hThread, &pResult, &deadline);
  }
  if (err) {
    m_dwLastError = static_cast<DWORD>(err);
    return false;
  }
  m_bAttached = false;
  m_dwExitCode = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pResult));
  return true;
}
