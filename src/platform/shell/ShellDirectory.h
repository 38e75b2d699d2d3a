// The shell's directory creation: a folder together with its missing parents.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/WinError.h"

using HWND = void*;

// Creates the folder pszPath (absolute) and every missing folder above it,
// with the default permissions (0777 less the process's umask); hwnd and the
// security attributes psa are not used. Returns ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS when pszPath exists already (as a folder or as
// something else: callers check that it is a folder), ERROR_BAD_PATHNAME for
// an empty or relative path, or the Win32 code of the system's error.
int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const void* psa);
