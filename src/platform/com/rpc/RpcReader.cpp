/*
 * Reads little-endian integers, length-prefixed blocks and strings, and GUIDs from a fixed buffer,
 * advancing m_offset only after Has confirms the bytes are there, so m_offset never passes m_cb.
 */
#include "platform/com/rpc/RpcReader.h"

#include <cstring>

#include "platform/com/rpc/RpcWriter.h"

// Assembles cb bytes least significant first: the bytes 0x34 then 0x12 give 0x1234.
bool CRpcReader::GetLittleEndian(int cb, std::uint64_t* pValue) {
  if (!Has(static_cast<std::size_t>(cb))) return false;
  std::uint64_t value = 0;
  for (int i = 0; i < cb; ++i) value |= static_cast<std::uint64_t>(m_p[m_offset++]) << (8 * i);
  *pValue = value;
  return true;
}

bool CRpcReader::GetU16(std::uint16_t* pValue) {
  std::uint64_t value = 0;
  if (!GetLittleEndian(2, &value)) return false;
  *pValue = static_cast<std::uint16_t>(value);
  return true;
}

bool CRpcReader::GetU32(std::uint32_t* pValue) {
  std::uint64_t value = 0;
  if (!GetLittleEndian(4, &value)) return false;
  *pValue = static_cast<std::uint32_t>(value);
  return true;
}

bool CRpcReader::GetU64(std::uint64_t* pValue) { return GetLittleEndian(8, pValue); }

bool CRpcReader::GetBlock(const std::uint8_t** ppData, std::uint32_t* pcb) {
  std::uint32_t cb = 0;
  // The block is not copied: the pointer is valid only as long as the buffer passed to the
  // constructor.
  if (!GetU32(&cb) || !Has(cb)) return false;
  *ppData = m_p + m_offset;
  *pcb = cb;
  m_offset += cb;
  return true;
}

bool CRpcReader::GetString(std::optional<std::wstring>* pValue) {
  std::uint32_t cch = 0;
  if (!GetU32(&cch)) return false;
  if (cch == CRpcWriter::kNullLength) {
    pValue->reset();
    return true;
  }
  // Each character takes four bytes, so this check guarantees that every GetU32 below succeeds;
  // dividing the bytes left by 4, rather than multiplying cch, cannot overflow.
  if (cch > (m_cb - m_offset) / 4) return false;
  std::wstring text(cch, L'\0');
  for (wchar_t& ch : text) {
    std::uint32_t unit = 0;
    GetU32(&unit);
    ch = static_cast<wchar_t>(unit);
  }
  *pValue = std::move(text);
  return true;
}

bool CRpcReader::GetGuid(GUID* pGuid) {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  if (!GetU32(&data1) || !GetU16(&data2) || !GetU16(&data3) || !Has(sizeof(pGuid->Data4))) return false;
  pGuid->Data1 = data1;
  pGuid->Data2 = data2;
  pGuid->Data3 = data3;
  // Data1 to Data3 are read little-endian; the eight Data4 bytes are copied in their order.
  std::memcpy(pGuid->Data4, m_p + m_offset, sizeof(pGuid->Data4));
  m_offset += sizeof(pGuid->Data4);
  return true;
}
