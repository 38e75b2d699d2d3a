/*
 * Builds Win32-style events on eventfd: each HANDLE is a heap SEvent holding a non-blocking
 * eventfd and its reset mode. An event is signalled while its counter is nonzero; SetEvent adds
 * one, and ResetEvent or a wait on an auto-reset event drains the counter by reading it. Waits
 * poll all the descriptors in one call. CloseHandle frees the SEvent, so it has to come after
 * every wait on that handle has ended.
 */
#include "platform/system/WaitableEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

struct SEvent {
  int fd;
  bool bManualReset;
};

SEvent* AsEvent(HANDLE h) { return static_cast<SEvent*>(h); }

// Consumes the signal of an auto-reset event. False when another waiter took
// it first.
bool TakeSignal(SEvent* pEvent) {
  if (pEvent->bManualReset) return true;
  std::uint64_t value = 0;
  // A read returns the whole counter and sets it to zero, so one wait takes every pending SetEvent
  // at once; with EFD_NONBLOCK, a counter another waiter already drained fails with EAGAIN.
  return read(pEvent->fd, &value, sizeof value) == sizeof value;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // An overdue deadline becomes 0, so poll only checks the events and returns at once.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

HANDLE CreateEventW(void* pSecurity, BOOL bManualReset, BOOL bInitialState, LPCWSTR pszName) {
  // Named or secured events are refused with nullptr.
  if (pSecurity || pszName) return nullptr;
  // EFD_NONBLOCK makes a read of a zero counter fail instead of blocking, which TakeSignal and
  // ResetEvent depend on.
  const int fd = eventfd(bInitialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  return new SEvent{fd, bManualReset != FALSE};
}

BOOL SetEvent(HANDLE hEvent) {
  if (!hEvent) return FALSE;
  const std::uint64_t one = 1;
  // A full counter (never reached in practice) still reads as signalled.
  return write(AsEvent(hEvent)->fd, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

BOOL ResetEvent(HANDLE hEvent) {
  if (!hEvent) return FALSE;
  std::uint64_t value = 0;
  // The loop reads until the counter is empty; only the ending EAGAIN counts as success.
  while (read(AsEvent(hEvent)->fd, &value, sizeof value) == sizeof value) {
  }
  return errno == EAGAIN;
}

BOOL CloseHandle(HANDLE hEvent) {
  if (!hEvent) return FALSE;
  close(AsEvent(hEvent)->fd);
  delete AsEvent(hEvent);
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  // Waiting for all of the events is not supported and gives WAIT_FAILED.
  if (!pHandles || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || bWaitAll) return WAIT_FAILED;
  pollfd fds[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    if (!pHandles[i]) return WAIT_FAILED;
    fds[i] = pollfd{AsEvent(pHandles[i])->fd, POLLIN, 0};
  }
  // The deadline is fixed once, so retries after EINTR or after a lost signal do not stretch the
  // total wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
  for (;;) {
    const int timeout = dwMilliseconds == INFINITE ? -1 : RemainingMs(deadline);
    const int ready = poll(fds, nCount, timeout);
    if (ready < 0 && errno != EINTR) return WAIT_FAILED;
    // The lowest ready index wins. A ready auto-reset event whose signal another waiter took is
    // skipped, and the loop polls again.
    for (DWORD i = 0; ready > 0 && i < nCount; ++i)
      if ((fds[i].revents & POLLIN) && TakeSignal(AsEvent(pHandles[i]))) return WAIT_OBJECT_0 + i;
    // A zero timeout means a single check: with dwMilliseconds 0 and nothing ready, the first pass
    // returns WAIT_TIMEOUT.
    if (ready == 0 && timeout == 0) return WAIT_TIMEOUT;
    if (ready == 0 && dwMilliseconds != INFINITE && RemainingMs(deadline) == 0) return WAIT_TIMEOUT;
  }
}

DWORD WaitForSingleObject(HANDLE hEvent, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hEvent, FALSE, dwMilliseconds);
}
