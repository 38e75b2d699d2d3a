/*
 * Creates the event unsignalled and closes its handle on destruction.
 */
#include "platform/dshow/base/AMEvent.h"

CAMEvent::CAMEvent(BOOL bManualReset) : m_hEvent(CreateEventW(nullptr, bManualReset, FALSE, nullptr)) {}

CAMEvent::~CAMEvent() {
  if (m_hEvent) CloseHandle(m_hEvent);
}
