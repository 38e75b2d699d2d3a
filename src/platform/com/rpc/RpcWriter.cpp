/*
 * Appends every value at the end of the byte vector. Integers go in as cb little-endian bytes,
 * blocks and strings as a 32-bit count followed by their content, and GUIDs field by field.
 */
#include "platform/com/rpc/RpcWriter.h"

namespace {

void StoreLittleEndian(std::uint8_t* p, std::uint64_t value, int cb) {
  // Byte i holds bits 8i to 8i+7, so the value 0x1234 with cb 2 becomes the bytes 34 12.
  for (int i = 0; i < cb; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void CRpcWriter::PutLittleEndian(std::uint64_t value, int cb) {
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + static_cast<std::size_t>(cb));
  StoreLittleEndian(m_bytes.data() + at, value, cb);
}

void CRpcWriter::PutBytes(const void* pv, std::size_t cb) {
  const auto* p = static_cast<const std::uint8_t*>(pv);
  m_bytes.insert(m_bytes.end(), p, p + cb);
}

void CRpcWriter::PutBlock(const void* pv, std::uint32_t cb) {
  PutU32(cb);
  PutBytes(pv, cb);
}

void CRpcWriter::PutString(const wchar_t* psz, std::uint32_t cch) {
  if (!psz) {
    PutNullString();
    return;
  }
  PutU32(cch);
  // Sized once: a record's strings are most of its bytes.
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + 4 * std::size_t{cch});
  std::uint8_t* p = m_bytes.data() + at;
  // Each unit takes 4 bytes. For L"AB" with cch 2, the writer adds the count 02 00 00 00, then 41
  // 00 00 00 and 42 00 00 00: 12 bytes in all.
  for (std::uint32_t i = 0; i < cch; ++i, p += 4) StoreLittleEndian(p, static_cast<std::uint32_t>(psz[i]), 4);
}

void CRpcWriter::PutGuid(const GUID& guid) {
  PutU32(guid.Data1);
  PutU16(guid.Data2);
  PutU16(guid.Data3);
  // Data4's 8 bytes are copied as they stand, after 8 little-endian bytes of Data1 to Data3, so a
  // GUID always takes 16 bytes.
  PutBytes(guid.Data4, sizeof(guid.Data4));
}
