// CAMEvent: an event of the base classes over the system's waitable events
// (platform/system/WaitableEvent.h), auto-reset unless asked otherwise. The
// handle can be waited on together with other events.
#pragma once

#include "platform/system/WaitableEvent.h"

class CAMEvent {
 public:
  explicit CAMEvent(BOOL bManualReset = FALSE);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  // False when the system had no event left for this one.
  bool IsValid() const { return m_hEvent != nullptr; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // True when the event was signalled within dwTimeout milliseconds.
  bool Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
  operator HANDLE() const { return m_hEvent; }

 private:
  HANDLE m_hEvent;
};
