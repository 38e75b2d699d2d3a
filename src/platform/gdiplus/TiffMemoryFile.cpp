/*
 * Serves a byte range held in memory to libtiff as a read-only file. Open checks the TIFF
 * signature, rewinds the shared position m_pos, and hands libtiff this object together with static
 * procedures that read, seek and report size against m_pBytes and m_cb. Writing always fails and
 * closing does nothing, so the caller keeps ownership of the bytes.
 */
#include "platform/gdiplus/TiffMemoryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace KVVips {

CTiffMemoryFile::CTiffMemoryFile(const void* pData, std::size_t cb)
    : m_pBytes(static_cast<const unsigned char*>(pData)), m_cb(cb) {}

TiffHandle CTiffMemoryFile::Open() {
  m_pos = 0;
  if (!IsTiff(m_pBytes, m_cb)) return TiffHandle(nullptr, &TIFFClose);
  // "m": no memory mapping through the client's procedures.
  return TiffHandle(TIFFClientOpen("memory", "rm", this, &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc,
                                   nullptr, nullptr),
                    &TIFFClose);
}

bool CTiffMemoryFile::IsTiff(const void* pData, std::size_t cb) {
  const auto* p = static_cast<const unsigned char*>(pData);
  if (!p || cb < 4) return false;
  // Byte order decides where the version sits: byte 2 for "II", byte 3 for "MM". The version is 42
  // for classic TIFF and 43 for BigTIFF.
  const bool bLittle = p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0;
  const bool bBig = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43);
  return bLittle || bBig;
}

tmsize_t CTiffMemoryFile::ReadProc(thandle_t h, void* pBuffer, tmsize_t cbWanted) {
  auto* pFile = static_cast<CTiffMemoryFile*>(h);
  if (cbWanted <= 0 || pFile->m_pos >= pFile->m_cb) return 0;
  // A read takes no more than what is left. With m_cb 100 and m_pos 90, a 64-byte request copies
  // 10 bytes, and the next request returns 0.
  const toff_t cb = std::min<toff_t>(static_cast<toff_t>(cbWanted), pFile->m_cb - pFile->m_pos);
  std::memcpy(pBuffer, pFile->m_pBytes + pFile->m_pos, static_cast<std::size_t>(cb));
  pFile->m_pos += cb;
  return static_cast<tmsize_t>(cb);
}

toff_t CTiffMemoryFile::SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* pFile = static_cast<CTiffMemoryFile*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = pFile->m_pos;
  if (whence == SEEK_END) base = pFile->m_cb;
  // SEEK_SET keeps base 0. A sum past UINT64_MAX gives -1 instead of wrapping. A position past
  // m_cb is kept, and reads from there return 0.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  pFile->m_pos = base + offset;
  return pFile->m_pos;
}

}  // namespace KVVips
