/*
 * Maps an errno value to an HRESULT; 0 gives S_OK, and any value not listed becomes
 * RPC_E_SYS_CALL_FAILED.
 */
#include "platform/com/rpc/RpcError.h"

#include <cerrno>

HRESULT RpcError::FromErrno(int err) {
  switch (err) {
    case 0:
      return S_OK;
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    case ENOENT:
    // A socket path with nothing behind it counts as a peer that went away.
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
      return RPC_E_DISCONNECTED;
    case ETIMEDOUT:
    case EAGAIN:
      return RPC_E_TIMEOUT;
    case ENOMEM:
    case ENOBUFS:
      return E_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
      return RPC_E_OUT_OF_RESOURCES;
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default:
      return RPC_E_SYS_CALL_FAILED;
  }
}
