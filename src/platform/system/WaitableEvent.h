// Events that threads signal and wait on, as the graph code of the video path
// uses them: auto-reset or manual-reset, waited on alone or several at once
// with a bounded wait. Each event is an eventfd, so one wait covers any mix
// of them; a handle may be signalled on one thread while another waits.
#pragma once

#include "platform/com/ComTypes.h"

using HANDLE = void*;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// A new event; nullptr when the system has no descriptor left. The security
// attributes and the name are not supported and must be null.
HANDLE CreateEventW(void* pSecurity, BOOL bManualReset, BOOL bInitialState, LPCWSTR pszName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
BOOL CloseHandle(HANDLE hEvent);

// Waits until one of the events is signalled (bWaitAll must be FALSE) or the
// time runs out. WAIT_OBJECT_0 + i names the first signalled event by index;
// an auto-reset event is reset by the wait that returns it.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds);
DWORD WaitForSingleObject(HANDLE hEvent, DWORD dwMilliseconds);
