// The shell's directory creation: a folder together with its missing parents.
#pragma once

#include "platform/com/ComTypes.h"

using HWND = void*;

// Win32 error codes SHCreateDirectoryExW returns.
inline constexpr int ERROR_SUCCESS = 0;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_FILE_EXISTS = 80;
inline constexpr int ERROR_BAD_PATHNAME = 161;
inline constexpr int ERROR_ALREADY_EXISTS = 183;
inline constexpr int ERROR_FILENAME_EXCED_RANGE = 206;

// Creates the folder pszPath (absolute) and every missing folder above it,
// with the default permissions (0777 less the process's umask); hwnd and the
// security attributes psa are not used. Returns ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS when pszPath exists already (as a folder or as
// something else: callers check that it is a folder), ERROR_BAD_PATHNAME for
// an empty or relative path, or the Win32 code of the system's error.
int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const void* psa);
