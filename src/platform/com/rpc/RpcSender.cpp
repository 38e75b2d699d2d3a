#include "platform/com/rpc/RpcSender.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/com/rpc/RpcChannel.h"

CRpcSender& CRpcSender::Instance() {
  static CRpcSender* sender = new CRpcSender();
  return *sender;
}

bool CRpcSender::EnsureThread() {
  if (m_pid == ::getpid()) return true;
  try {
    std::thread(&CRpcSender::Run, this).detach();
  } catch (const std::system_error&) {
    return false;
  }
  if (m_pid == 0) std::atexit([] { Instance().Drain(std::chrono::seconds(1)); });
  // A forked child finds the parent's queue: its channels are the parent's
  // too, copied, and go out from here on.
  m_bBusy = false;
  m_pid = ::getpid();
  return true;
}

bool CRpcSender::Schedule(CRpcChannel* pChannel) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!EnsureThread()) return false;
    pChannel->AddRef();
    m_channels.push_back(pChannel);
  }
  m_wake.notify_one();
  return true;
}

void CRpcSender::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return !m_channels.empty(); });
    // A moment for more frames to join the batch: the threads that queue
    // them then rarely have to wake this one.
    lock.unlock();
    std::this_thread::sleep_for(kGathering);
    lock.lock();
    CRpcChannel* pChannel = m_channels.front();
    m_channels.pop_front();
    m_bBusy = true;
    lock.unlock();
    pChannel->Flush();
    pChannel->Release();
    lock.lock();
    m_bBusy = false;
    if (m_channels.empty()) m_idle.notify_all();
  }
}

void CRpcSender::Drain(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_pid != ::getpid()) return;
  m_idle.wait_for(lock, bound, [this] { return m_channels.empty() && !m_bBusy; });
}
