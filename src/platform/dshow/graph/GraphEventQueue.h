// The graph's event queue (IMediaEvent): events come from the pipeline's bus
// on whatever thread posts them; a manual-reset event is signalled while the
// queue holds any.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dshow/DShow.h"
#include "platform/system/WaitableEvent.h"

class CGraphEventQueue {
 public:
  CGraphEventQueue();
  ~CGraphEventQueue();
  CGraphEventQueue(const CGraphEventQueue&) = delete;
  CGraphEventQueue& operator=(const CGraphEventQueue&) = delete;

  HANDLE Handle() const { return m_hEvent; }
  // pSource tells which element the event came from (for Purge); may be null.
  void Push(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2, const void* pSource);
  // The oldest event; E_ABORT when none came within msTimeout (negative: no limit).
  HRESULT Pop(LONG* plCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout);
  // Forgets the events of a source (a filter that left the graph).
  void Purge(const void* pSource);

 private:
  struct Event {
    LONG lCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
    const void* pSource;
  };
  void UpdateHandle();

  HANDLE m_hEvent;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<Event> m_events;
};
