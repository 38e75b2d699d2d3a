// Marshals values into a byte buffer (little-endian): the arguments of one
// call or reply, and object references.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"

class KV_COM_API CRpcWriter {
 public:
  // Room for a typical call's arguments from the start, so that writing
  // them rarely moves the bytes.
  CRpcWriter() { m_bytes.reserve(1024); }

  void PutU16(std::uint16_t value) { PutLittleEndian(value, 2); }
  void PutU32(std::uint32_t value) { PutLittleEndian(value, 4); }
  void PutU64(std::uint64_t value) { PutLittleEndian(value, 8); }
  void PutBytes(const void* pv, std::size_t cb);
  // A length-prefixed block of bytes.
  void PutBlock(const void* pv, std::uint32_t cb);
  // A string of UTF-32 units (wchar_t) with a null marker: null and empty
  // differ.
  void PutString(const wchar_t* psz, std::uint32_t cch);
  void PutNullString() { PutU32(kNullLength); }
  void PutGuid(const GUID& guid);

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  std::vector<std::uint8_t>& Bytes() { return m_bytes; }

  static constexpr std::uint32_t kNullLength = 0xFFFFFFFFu;

 private:
  void PutLittleEndian(std::uint64_t value, int cb);

  std::vector<std::uint8_t> m_bytes;
};
