// The shell's light-weight path functions over fixed path buffers. Paths use
// the platform's separator "/"; the function names stay those of the shell.
#pragma once

#include "platform/com/ComTypes.h"

// The size of a path buffer in characters, terminator included.
inline constexpr DWORD MAX_PATH = 260;

// TRUE for a network path: two separators, then a server name ("//server/share").
BOOL PathIsUNCW(LPCWSTR pszPath);

// Appends pszMore to the path in pszPath (a buffer of MAX_PATH characters)
// with exactly one "/" between them; an absolute pszMore replaces the path.
// FALSE, with the buffer unchanged, when the result would not fit.
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);

// Adds a trailing "/" to a non-empty path that has none (buffer of MAX_PATH
// characters). Returns the address of the terminator, or null when the "/"
// does not fit.
LPWSTR PathAddBackslashW(LPWSTR pszPath);

// Removes the last component and the "/" before it, keeping the root ("/")
// and the server of a network path. FALSE when nothing was removed.
BOOL PathRemoveFileSpecW(LPWSTR pszPath);

// The last component of the path (a trailing "/" stays with it); the whole
// path when it has no "/".
LPCWSTR PathFindFileNameW(LPCWSTR pszPath);
