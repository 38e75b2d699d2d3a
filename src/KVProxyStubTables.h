// The method tables of the component's three interfaces, from which the
// proxy/stub class makes interpreted proxies and stubs, in the order
// IKVThumbnailIconStore, IKVThumbnailIconExtractor,
// IKVThumbnailIconExtractor_old.
#pragma once

#include <cstddef>

#include "platform/com/rpc/RpcProxyStub.h"

namespace KVProxyStubTables {

// The rows of the three interfaces (their tables and proxy classes).
const SRpcProxyStubEntry* Entries();
std::size_t EntryCount();

}  // namespace KVProxyStubTables
