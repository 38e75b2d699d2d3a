// The task allocator: the C heap. A request for 0 bytes still gives a block,
// so that a successful allocation is never confused with a failed one.
#include <cstdlib>

#include "platform/com/ComApi.h"

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

// Reallocating to 0 bytes frees the block and gives null.
void* CoTaskMemRealloc(void* pv, std::size_t cb) {
  if (cb == 0 && pv) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void* pv) { std::free(pv); }
