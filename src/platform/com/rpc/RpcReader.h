// Unmarshals what CRpcWriter wrote. Every read checks the bytes left: a
// short or malformed buffer makes the read fail, never read past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/Guid.h"

class KV_COM_API CRpcReader {
 public:
  CRpcReader(const void* pv, std::size_t cb) : m_p(static_cast<const std::uint8_t*>(pv)), m_cb(cb) {}

  bool GetU16(std::uint16_t* pValue);
  bool GetU32(std::uint32_t* pValue);
  bool GetU64(std::uint64_t* pValue);
  // A pointer to a length-prefixed block inside the buffer.
  bool GetBlock(const std::uint8_t** ppData, std::uint32_t* pcb);
  // A string; nullopt in *pValue for the null marker.
  bool GetString(std::optional<std::wstring>* pValue);
  bool GetGuid(GUID* pGuid);
  bool AtEnd() const { return m_offset == m_cb; }

 private:
  bool GetLittleEndian(int cb, std::uint64_t* pValue);
  bool Has(std::size_t cb) const { return m_cb - m_offset >= cb; }

  const std::uint8_t* m_p;
  std::size_t m_cb;
  std::size_t m_offset = 0;
};
