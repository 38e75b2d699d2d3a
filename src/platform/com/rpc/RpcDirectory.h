// The user's running-object directory, shared by the user's processes: a
// name maps to the marshalled reference of an object that a live process
// exports. The entries are files in a folder of the user's own under the
// runtime folder; each is locked by its publisher for as long as the entry
// holds, so an entry whose process has ended (even by a crash) is never
// given out, and nothing waits on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/rpc/RpcPublication.h"

namespace RpcDirectory {

// The most a name may take, in UTF-8 bytes (the entry's file name is the
// name in hexadecimal).
inline constexpr std::size_t kMaxNameBytes = 120;
// The most a reference may take.
inline constexpr std::size_t kMaxReferenceBytes = 64 * 1024;

// Publishes reference under name. S_OK with *pPublication holding the entry;
// MK_S_MONIKERALREADYREGISTERED, with nothing published, when a live
// publisher already holds the name; E_INVALIDARG for an empty or too long
// name or reference; the runtime folder's codes (see RpcEndpoint).
KV_COM_API HRESULT Publish(const std::wstring& name, const std::vector<std::uint8_t>& reference,
                           CRpcPublication* pPublication);

// The reference published under name: MK_E_UNAVAILABLE when there is none or
// its publisher has gone; E_INVALIDARG for a name that cannot be published.
KV_COM_API HRESULT Find(const std::wstring& name, std::vector<std::uint8_t>* pReference);

}  // namespace RpcDirectory
