/*
 * Keeps a mutex-guarded FIFO of graph events alongside a manual-reset handle and a condition
 * variable, so callers can either wait on the handle or block in Pop. Every change to the deque is
 * followed, under the same lock, by UpdateHandle, so the handle is signalled exactly while events
 * remain.
 */
#include "platform/dshow/graph/GraphEventQueue.h"

#include <chrono>

// If CreateEventW fails the handle stays null; Pop still works, and UpdateHandle and the
// destructor skip the handle.
CGraphEventQueue::CGraphEventQueue() : m_hEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CGraphEventQueue::~CGraphEventQueue() {
  if (m_hEvent) CloseHandle(m_hEvent);
}

void CGraphEventQueue::UpdateHandle() {
  if (!m_hEvent) return;
  if (m_events.empty())
    ResetEvent(m_hEvent);
  else
    SetEvent(m_hEvent);
}

void CGraphEventQueue::Push(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2, const void* pSource) {
  {
    std::lock_guard lock(m_mutex);
    m_events.push_back(Event{lCode, lParam1, lParam2, pSource});
    UpdateHandle();
  }
  // Waiters are woken after the lock is dropped, so a woken Pop can take the mutex at once.
  m_arrived.notify_all();
}

HRESULT CGraphEventQueue::Pop(LONG* plCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout) {
  if (!plCode || !plParam1 || !plParam2) return E_POINTER;
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return !m_events.empty(); };
  // A zero timeout simply polls: wait_for checks the predicate first, so an event already queued
  // is returned without waiting.
  if (msTimeout < 0)
    m_arrived.wait(lock, ready);
  else if (!m_arrived.wait_for(lock, std::chrono::milliseconds(msTimeout), ready))
    return E_ABORT;
  const Event event = m_events.front();
  m_events.pop_front();
  UpdateHandle();
  *plCode = event.lCode;
  *plParam1 = event.lParam1;
  *plParam2 = event.lParam2;
  return S_OK;
}

void CGraphEventQueue::Purge(const void* pSource) {
  std::lock_guard lock(m_mutex);
  // Purge only removes events, so no waiter is woken; the handle is reset if this emptied the
  // queue.
  std::erase_if(m_events, [pSource](const Event& event) { return event.pSource == pSource; });
  UpdateHandle();
}
