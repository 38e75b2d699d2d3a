/*
 * Implements TagLib's read-only IOStream over an IStream. The size is taken once at construction,
 * and the position is cached in m_llPosition. readBlock and seek keep the cache current, so tell
 * only asks the stream after a failed seek. The write members do nothing.
 */
#include "family/RoRezuVezo/Media/TagLibStream.h"

#include <algorithm>

#include "family/RoRezuVezo/StreamHead.h"

namespace RoRezuVezo {

CTagLibStream::CTagLibStream(IStream* pStream) : m_pStream(pStream) {
  // Opens only if both the size query and the rewind succeed; otherwise readBlock returns nothing.
  m_bOpen = SUCCEEDED(GetStreamSize(pStream, &m_ullSize)) && SUCCEEDED(SeekStreamTo(pStream, 0));
  m_llPosition = m_bOpen ? 0 : -1;
}

TagLib::ByteVector CTagLibStream::readBlock(unsigned long length) {
  const long lPosition = tell();
  if (!m_bOpen || lPosition < 0 || static_cast<ULONGLONG>(lPosition) >= m_ullSize) return {};
  const ULONGLONG ullLeft = m_ullSize - static_cast<ULONGLONG>(lPosition);
  // The request is capped by what is left and by 0x7FFFFFFF. At position 90 of a 100-byte stream,
  // a request for 4096 bytes reads 10.
  const auto cbWanted = static_cast<ULONG>(std::min<ULONGLONG>({length, ullLeft, 0x7FFFFFFFULL}));
  TagLib::ByteVector data(cbWanted, 0);
  ULONG cbTotal = 0;
  while (cbTotal < cbWanted) {
    ULONG cbRead = 0;
    const HRESULT hr = m_pStream->Read(data.data() + cbTotal, cbWanted - cbTotal, &cbRead);
    // A short stream read ends the loop without an error, and the block is shrunk to the bytes
    // actually read.
    if (FAILED(hr) || cbRead == 0) break;
    cbTotal += cbRead;
  }
  // Advances by the bytes read, not by the bytes asked for.
  m_llPosition = lPosition + static_cast<LONGLONG>(cbTotal);
  data.resize(cbTotal);
  return data;
}

void CTagLibStream::seek(long offset, Position p) {
  DWORD dwOrigin = STREAM_SEEK_SET;
  if (p == Current) dwOrigin = STREAM_SEEK_CUR;
  if (p == End) dwOrigin = STREAM_SEEK_END;
  LARGE_INTEGER liMove;
  liMove.QuadPart = offset;
  ULARGE_INTEGER uliPosition{};
  // A failed seek sets the cache to -1, so the next tell asks the stream.
  m_llPosition = SUCCEEDED(m_pStream->Seek(liMove, dwOrigin, &uliPosition))
                     ? static_cast<LONGLONG>(uliPosition.QuadPart)
                     : -1;
}

long CTagLibStream::tell() const {
  if (m_llPosition >= 0) return static_cast<long>(m_llPosition);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER uliPosition{};
  // Asks the stream with a zero move from the current position. The answer is not cached, since
  // tell is const.
  if (FAILED(m_pStream->Seek(zero, STREAM_SEEK_CUR, &uliPosition))) return -1;
  return static_cast<long>(uliPosition.QuadPart);
}

}  // namespace RoRezuVezo
