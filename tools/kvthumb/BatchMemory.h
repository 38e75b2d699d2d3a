// How kvthumb batch asks the C library's allocator to keep memory.
//
// A batch worker decodes one large picture after another: libvips asks for
// buffers of megabytes and frees them a moment later. By default the
// allocator maps each such buffer from the system and unmaps it when freed,
// and trims a heap as soon as its top is free, so every picture faults its
// buffers in afresh (the kernel zeroing each page) and, with several workers
// in one process, every unmapping interrupts the other cores to flush their
// address translations. Buffers of up to 64 MiB kept in the allocator's
// heaps, trimmed only past 128 MiB of free space, are reused by the next
// picture instead.
#pragma once

#include <malloc.h>

#include <cstdlib>
#include <cstring>

// Whether the user tuned the allocator through its environment already
// (GLIBC_TUNABLES naming a malloc tunable, or the older MALLOC_*_ names), in
// which case that choice stands.
inline bool AllocatorTunedByUser(const char* pszTunables, const char* pszMmapThreshold,
                                 const char* pszTrimThreshold) {
  if (pszMmapThreshold || pszTrimThreshold) return true;
  return pszTunables && std::strstr(pszTunables, "glibc.malloc.") != nullptr;
}

inline void KeepBatchBuffers() {
  if (AllocatorTunedByUser(std::getenv("GLIBC_TUNABLES"), std::getenv("MALLOC_MMAP_THRESHOLD_"),
                           std::getenv("MALLOC_TRIM_THRESHOLD_")))
    return;
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}
