/*
 * Moves whole byte buffers through an IStream. ReadToEnd appends the stream's remaining bytes to a
 * vector in 64 KiB reads, up to a byte cap. WriteAll writes a vector in pieces of at most 1 GiB
 * and requires each piece to be written in full.
 */
#include "platform/gdiplus/StreamBytes.h"

#include <algorithm>

namespace KVStreamBytes {
namespace {

constexpr ULONG kChunk = 64 * 1024;
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

}  // namespace

HRESULT ReadToEnd(IStream* pStream, std::size_t cbMax, std::vector<BYTE>& out) {
  if (!pStream) return E_POINTER;
  std::vector<BYTE> chunk(kChunk);
  for (;;) {
    ULONG cbRead = 0;
    const HRESULT hr = pStream->Read(chunk.data(), kChunk, &cbRead);
    if (FAILED(hr)) return hr;
    // The count is clamped in case a stream reports more than was asked for.
    cbRead = std::min(cbRead, kChunk);
    // Bytes already in out count toward the cap, which is checked before appending. For example,
    // with cbMax 100000 and 65536 bytes held, a second full chunk would make 131072, so the call
    // fails and out keeps its 65536 bytes.
    if (out.size() + cbRead > cbMax) return E_OUTOFMEMORY;
    out.insert(out.end(), chunk.begin(), chunk.begin() + cbRead);
    // A zero-byte read or S_FALSE ends the loop after that read's bytes have been appended.
    if (cbRead == 0 || hr == S_FALSE) return S_OK;
  }
}

HRESULT WriteAll(IStream* pStream, const std::vector<BYTE>& bytes) {
  if (!pStream) return E_POINTER;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Each piece is at most 2^30 bytes, so its size fits the ULONG count.
    const ULONG cb = static_cast<ULONG>(std::min(bytes.size() - done, kMaxWrite));
    ULONG cbWritten = 0;
    const HRESULT hr = pStream->Write(bytes.data() + done, cb, &cbWritten);
    if (FAILED(hr)) return hr;
    // A short write is reported as a full medium, and the bytes already written stay in the
    // stream.
    if (cbWritten != cb) return STG_E_MEDIUMFULL;
    done += cb;
  }
  return S_OK;
}

}  // namespace KVStreamBytes
