// The Win32 error codes that the platform layers return as LONG (the
// registry, directory creation) or wrap with HRESULT_FROM_WIN32. Layers
// include this rather than defining their own.
#pragma once

#include "platform/com/ComTypes.h"

// Plain Win32 codes, not HRESULTs. HRESULT_FROM_WIN32 puts a positive code into the Win32
// facility: ERROR_MOD_NOT_FOUND, 126, becomes 0x8007007E, and ERROR_SUCCESS stays 0.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_GEN_FAILURE = 31;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
// Registry reads give this when the caller's buffer is too small for the value.
inline constexpr LONG ERROR_MORE_DATA = 234;
// Ends an enumeration: the index has run past the last item. It is not a failure of the call.
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;

// Result codes of calls between processes (the RPC facility) and of
// marshalling.
inline constexpr HRESULT RPC_E_CLIENT_CANTMARSHAL_DATA = static_cast<HRESULT>(0x8001000Bu);
// The high bit marks a failure and the next word is facility 1. Since C++20 the cast of these
// unsigned values wraps to the negative HRESULT.
inline constexpr HRESULT RPC_E_CLIENT_CANTUNMARSHAL_DATA = static_cast<HRESULT>(0x8001000Cu);
inline constexpr HRESULT RPC_E_SERVER_CANTMARSHAL_DATA = static_cast<HRESULT>(0x8001000Du);
inline constexpr HRESULT RPC_E_SERVER_CANTUNMARSHAL_DATA = static_cast<HRESULT>(0x8001000Eu);
inline constexpr HRESULT RPC_E_SYS_CALL_FAILED = static_cast<HRESULT>(0x80010100u);
inline constexpr HRESULT RPC_E_OUT_OF_RESOURCES = static_cast<HRESULT>(0x80010101u);
inline constexpr HRESULT RPC_E_INVALIDMETHOD = static_cast<HRESULT>(0x80010107u);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
inline constexpr HRESULT RPC_E_INVALID_HEADER = static_cast<HRESULT>(0x80010111u);
inline constexpr HRESULT RPC_E_INVALID_OBJECT = static_cast<HRESULT>(0x80010114u);
inline constexpr HRESULT RPC_E_INVALID_OBJREF = static_cast<HRESULT>(0x8001011Du);
// SendReceive gives a code of this group when the call did not come back, leaving the message
// buffer empty.
inline constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);
// Facility 4: the interface-specific range, not RPC's.
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = static_cast<HRESULT>(0x800401FDu);
inline constexpr HRESULT REGDB_E_IIDNOTREG = static_cast<HRESULT>(0x80040155u);
