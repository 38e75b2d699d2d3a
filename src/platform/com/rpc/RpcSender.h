// The process's sender of one-way calls: a thread that writes what channels
// have queued, so that a thread making a one-way call only appends its frame
// to its channel's queue. Frames queued while a write is under way go out
// together with the next one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/com/ComPtr.h"
#include "platform/com/ProxyStub.h"

class CRpcChannel;

class CRpcSender {
 public:
  // The one sender of the process; never destroyed (the thread may still
  // run at exit).
  static CRpcSender& Instance();

  // Has the thread flush pChannel's queue (holding a reference meanwhile);
  // false when no thread could be started.
  bool Schedule(CRpcChannel* pChannel);

 private:
  CRpcSender() = default;
  ~CRpcSender() = default;

  // Starts the thread unless this process has it already (a forked child
  // has not).
  bool EnsureThread();
  void Run();
  // At exit: lets the queued frames go out, within bound.
  void Drain(std::chrono::milliseconds bound);

  // How long a woken sender waits before writing.
  static constexpr std::chrono::microseconds kGathering{500};

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<CRpcChannel*> m_channels;  // each holds a reference
  bool m_bBusy = false;
  int m_pid = 0;  // the process whose thread runs
};
