/*
 * Keeps bytes in a malloc block whose size and capacity are tracked apart. Assign and Resize grow
 * through Reserve, so a failed realloc leaves the old bytes and lengths in place.
 */
#include "Toolkit/KVFoundation/ByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CByteBuffer::~CByteBuffer() { std::free(m_pData); }

bool CByteBuffer::Reserve(std::size_t cbCapacity) {
  if (cbCapacity <= m_cbCapacity) return true;
  void* pGrown = std::realloc(m_pData, cbCapacity);
  if (!pGrown) return false;
  m_pData = static_cast<BYTE*>(pGrown);
  m_cbCapacity = cbCapacity;
  return true;
}

bool CByteBuffer::Assign(const void* pData, std::size_t cb) {
  if (!Reserve(cb)) return false;
  if (cb > 0) std::memcpy(m_pData, pData, cb);
  m_cbSize = cb;
  return true;
}

bool CByteBuffer::Resize(std::size_t cbSize, bool bClear) {
  // For a capacity of 1000 and a limit of 4096, Resize(1200) reserves 1500.
  const std::size_t cbGrown = std::min(m_cbCapacity + m_cbCapacity / 2, m_cbLimit);
  if (cbSize > m_cbCapacity && !Reserve(std::max(cbGrown, cbSize))) return false;
  if (bClear && cbSize > m_cbSize) std::memset(m_pData + m_cbSize, 0, cbSize - m_cbSize);
  m_cbSize = cbSize;
  return true;
}
