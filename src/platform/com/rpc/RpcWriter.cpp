#include "platform/com/rpc/RpcWriter.h"

void CRpcWriter::PutLittleEndian(std::uint64_t value, int cb) {
  for (int i = 0; i < cb; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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
  for (std::uint32_t i = 0; i < cch; ++i) PutU32(static_cast<std::uint32_t>(psz[i]));
}

void CRpcWriter::PutGuid(const GUID& guid) {
  PutU32(guid.Data1);
  PutU16(guid.Data2);
  PutU16(guid.Data3);
  PutBytes(guid.Data4, sizeof(guid.Data4));
}
