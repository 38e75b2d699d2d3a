// CByteBuffer: the growable bytes of a memory stream. Held with malloc and
// grown with realloc, so that a large buffer grows in place or by remapping
// its pages rather than by copying them, and bytes that are about to be
// written are never cleared first.
#pragma once

#include <cstddef>

#include "platform/com/ComTypes.h"

class CByteBuffer {
 public:
  // Growth never reserves more than cbLimit bytes ahead of need.
  explicit CByteBuffer(std::size_t cbLimit) : m_cbLimit(cbLimit) {}
  ~CByteBuffer();
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  BYTE* Data() { return m_pData; }
  const BYTE* Data() const { return m_pData; }
  std::size_t Size() const { return m_cbSize; }

  // Room for cbCapacity bytes; never shrinks. False on lack of memory, the
  // buffer unchanged.
  bool Reserve(std::size_t cbCapacity);
  // The bytes become a copy of cb bytes at pData. False on lack of memory,
  // the buffer unchanged.
  bool Assign(const void* pData, std::size_t cb);
  // Makes the buffer cbSize bytes long; new bytes are zero, unless bClear is
  // false for bytes the caller writes at once. Growing takes one and a half
  // times the old capacity (at most the limit) or cbSize, whichever is
  // larger. False on lack of memory, the buffer unchanged.
  bool Resize(std::size_t cbSize, bool bClear = true);

 private:
  BYTE* m_pData = nullptr;
  std::size_t m_cbSize = 0;
  std::size_t m_cbCapacity = 0;
  std::size_t m_cbLimit;
};
