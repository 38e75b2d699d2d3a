// Reading the start of a stream, and its size.
#pragma once

#include <vector>

#include "platform/com/Stream.h"

namespace RoRezuVezo {

// Reads up to cbMax bytes from the start of the stream into vecHead and
// leaves the stream at its start.
HRESULT ReadStreamHead(IStream* pStream, ULONG cbMax, std::vector<BYTE>& vecHead);
// The same from an absolute position: up to cbMax bytes from ullOffset.
HRESULT ReadStreamRange(IStream* pStream, ULONGLONG ullOffset, ULONG cbMax, std::vector<BYTE>& vecHead);

// The stream's size in bytes.
HRESULT GetStreamSize(IStream* pStream, ULONGLONG* pullSize);

// Moves the stream to an absolute position.
HRESULT SeekStreamTo(IStream* pStream, ULONGLONG ullPosition);

}  // namespace RoRezuVezo
