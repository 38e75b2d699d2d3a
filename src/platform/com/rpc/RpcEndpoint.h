// Where a process's object server listens: a socket in a folder of this
// user's own under $XDG_RUNTIME_DIR.
#pragma once

#include <string>

#include "platform/com/WinError.h"

namespace RpcEndpoint {

// The folder "kvcom" under $XDG_RUNTIME_DIR, created owner-only (0700: the
// owner needs the search bit to reach a socket inside). Refused with
// E_ACCESSDENIED when it is not a plain folder of the calling user or when
// others may read, write or search it;
// HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND) when XDG_RUNTIME_DIR is unset
// or not absolute: there is no shared place to fall back on.
KV_COM_API HRESULT SocketFolder(std::string* pFolder);

// The path of that folder, neither made nor checked: for a look-up that
// needs the folder only when something is in it.
KV_COM_API HRESULT FolderPath(std::string* pFolder);

// A new socket path in that folder for this process's server.
KV_COM_API HRESULT NewSocketPath(std::string* pPath);

}  // namespace RpcEndpoint
