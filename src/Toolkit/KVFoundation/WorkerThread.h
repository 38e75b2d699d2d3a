// One thread for one runnable at a time, named for debuggers and joined with
// a time limit.
//
// Locking: none. The object belongs to one controlling thread; Start and
// Wait are not synchronised with each other. The runnable must outlive the
// thread: a thread that is never joined keeps running after the object is
// gone (it is then detached, so that it leaves nothing behind when it ends),
// and from then on only touches the runnable. A runnable that lives in an
// object the starter may drop is kept alive by handing that object to Start.
#pragma once

#include <pthread.h>

#include <memory>

#include "Toolkit/KVFoundation/IThreadRunnable.h"

class CWorkerThread {
 public:
  // Waits without a time limit.
  static constexpr DWORD kInfinite = 0xFFFFFFFF;

  // pszName may be null (the thread keeps the process's name); it is not
  // copied. dwStackSize 0 takes the system's default.
  CWorkerThread(IThreadRunnable* pRunnable, const char* pszName, DWORD dwStackSize = 0);
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  ~CWorkerThread();

  // Starts the runnable on a new thread; false when a thread is attached
  // already, or (with the error kept for LastError) when none could start.
  // The thread holds pKeepAlive until the runnable's Run has returned.
  bool Start(std::shared_ptr<void> pKeepAlive = nullptr);
  // Waits up to dwMilliseconds (kInfinite: no limit) for the thread to end.
  // True when it ended: its exit code is kept and the object is free for
  // another Start. False when no thread is attached, or (with the error kept)
  // when the time ran out, leaving the thread attached and running.
  bool Wait(DWORD dwMilliseconds);

  DWORD ExitCode() const { return m_dwExitCode; }
  // The system error (errno value) of the last failed Start or Wait.
  DWORD LastError() const { return m_dwLastError; }
  bool IsAttached() const { return m_bAttached; }

  // The longest thread name the system takes, in bytes.
  static constexpr size_t kMaxNameBytes = 15;
  // pszName cut to kMaxNameBytes without splitting a UTF-8 character.
  static void CutName(const char* pszName, char (&szOut)[kMaxNameBytes + 1]);

 private:
  static void* ThreadRoutine(void* pArgument);

  pthread_t m_hThread{};
  bool m_bAttached = false;
  IThreadRunnable* const m_pRunnable;
  const char* const m_pszName;
  DWORD m_dwExitCode = 0;
  DWORD m_dwLastError = 0;
  const DWORD m_dwStackSize;
};
