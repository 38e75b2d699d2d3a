/*
 * Reads byte ranges of an IStream into a vector and finds the stream's size. ReadStreamHead is
 * ReadStreamRange from offset 0, and every range read ends by seeking back to position 0.
 * GetStreamSize moves the stream only when Stat fails, and then returns it to the position it had.
 */
#include "family/RoRezuVezo/StreamHead.h"

namespace RoRezuVezo {

HRESULT SeekStreamTo(IStream* pStream, ULONGLONG ullPosition) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(ullPosition);
  return pStream->Seek(li, STREAM_SEEK_SET, nullptr);
}

HRESULT ReadStreamHead(IStream* pStream, ULONG cbMax, std::vector<BYTE>& vecHead) {
  return ReadStreamRange(pStream, 0, cbMax, vecHead);
}

HRESULT ReadStreamRange(IStream* pStream, ULONGLONG ullOffset, ULONG cbMax, std::vector<BYTE>& vecHead) {
  // Cleared first, so a null stream or a failed seek leaves vecHead empty.
  vecHead.clear();
  if (!pStream) return E_POINTER;
  HRESULT hr = SeekStreamTo(pStream, ullOffset);
  if (FAILED(hr)) return hr;
  vecHead.resize(cbMax);
  ULONG cbTotal = 0;
  // Read may return fewer bytes than asked, so the loop keeps reading until cbMax bytes are in, or
  // until a failure, a zero-byte read or S_FALSE. With cbMax 4096 on a 1000-byte stream, the loop
  // ends after 1000 bytes and the vector shrinks to 1000.
  while (cbTotal < cbMax) {
    ULONG cbRead = 0;
    hr = pStream->Read(vecHead.data() + cbTotal, cbMax - cbTotal, &cbRead);
    if (FAILED(hr)) break;
    cbTotal += cbRead;
    if (cbRead == 0 || hr == S_FALSE) break;
  }
  vecHead.resize(cbTotal);
  // The rewind runs even after a failed read; a read error is returned in preference to the seek's
  // result.
  const HRESULT hrSeek = SeekStreamTo(pStream, 0);
  return FAILED(hr) ? hr : hrSeek;
}

HRESULT GetStreamSize(IStream* pStream, ULONGLONG* pullSize) {
  if (!pStream || !pullSize) return E_POINTER;
  STATSTG stat{};
  HRESULT hr = pStream->Stat(&stat, STATFLAG_NONAME);
  if (SUCCEEDED(hr)) {
    *pullSize = stat.cbSize.QuadPart;
    return S_OK;
  }
  // Streams without Stat: the end position, then back to where it was.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER current{}, end{};
  hr = pStream->Seek(zero, STREAM_SEEK_CUR, &current);
  if (FAILED(hr)) return hr;
  hr = pStream->Seek(zero, STREAM_SEEK_END, &end);
  if (FAILED(hr)) return hr;
  *pullSize = end.QuadPart;
  return SeekStreamTo(pStream, current.QuadPart);
}

}  // namespace RoRezuVezo
