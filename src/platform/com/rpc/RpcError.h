// The socket layer's errors as result codes.
#pragma once

#include "platform/com/WinError.h"

namespace RpcError {

// The HRESULT for an errno value of a socket, file or poll call: refusals as
// E_ACCESSDENIED, a peer that went away as RPC_E_DISCONNECTED, an expired
// wait as RPC_E_TIMEOUT, everything else as RPC_E_SYS_CALL_FAILED.
KV_COM_API HRESULT FromErrno(int err);

}  // namespace RpcError
