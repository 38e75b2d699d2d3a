// Moving encoded pictures between streams and memory.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/com/Stream.h"

namespace KVStreamBytes {

// Reads from the stream's current position to its end. E_OUTOFMEMORY when
// the stream holds more than cbMax bytes; a failed read gives its code.
HRESULT ReadToEnd(IStream* pStream, std::size_t cbMax, std::vector<BYTE>& out);

// Writes all bytes at the stream's current position; a short write is
// STG_E_MEDIUMFULL.
HRESULT WriteAll(IStream* pStream, const std::vector<BYTE>& bytes);

}  // namespace KVStreamBytes
