// The reference count of the metadata containers: atomic, refusing to reach
// 2147483647.
#pragma once

#include <atomic>
#include <limits>

#include "platform/com/ComTypes.h"

namespace RoRezuVezo {

// S_OK, or E_FAIL when the count would reach the largest LONG (LONG is 32
// bits here, whatever the C library's long is).
inline HRESULT AddContainerRef(std::atomic<LONG>& lRef) {
  LONG lCurrent = lRef.load();
  do {
    if (lCurrent >= std::numeric_limits<LONG>::max() - 1) return E_FAIL;
  } while (!lRef.compare_exchange_weak(lCurrent, lCurrent + 1));
  return S_OK;
}

// True when this release dropped the last reference.
inline bool ReleaseContainerRef(std::atomic<LONG>& lRef) { return lRef.fetch_sub(1) == 1; }

}  // namespace RoRezuVezo
