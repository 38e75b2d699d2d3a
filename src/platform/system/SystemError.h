// The C library's error numbers and the platform's system error codes
// (HRESULTs of the Win32 facility) in one table, read both ways.
#pragma once

#include "platform/com/ComTypes.h"

// HRESULT_FROM_WIN32 of the system error matching errno value `err`; E_FAIL
// when none matches, S_OK for 0.
HRESULT HresultFromErrno(int err);

// The errno value matching an HRESULT of the Win32 facility, 0 when none does.
int ErrnoFromHresult(HRESULT hr);
