/*
 * An in-memory IStream: a byte vector and a 64-bit position, guarded by one mutex, with an atomic
 * reference count. Create hands out a new stream holding one reference, positioned at zero.
 * Contents works the other way round: it seeks any IStream to its start and reads all of it,
 * refusing streams larger than a frame payload. Reads and writes move the shared position. A seek
 * may place the position past the end; reads there return nothing, and a write there zero-fills
 * the gap when the vector grows. Clone copies both bytes and position, so the two streams are
 * independent afterwards.
 */
#include "platform/com/rpc/RpcByteStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcFrame.h"

HRESULT CRpcByteStream::Create(std::vector<std::uint8_t> bytes, IStream** ppStream) {
  if (!ppStream) return E_POINTER;
  *ppStream = new (std::nothrow) CRpcByteStream(std::move(bytes));
  // A null from the nothrow new becomes E_OUTOFMEMORY; otherwise the caller owns the one initial
  // reference.
  return *ppStream ? S_OK : E_OUTOFMEMORY;
}

HRESULT CRpcByteStream::Contents(IStream* pStream, std::vector<std::uint8_t>* pBytes) {
  STATSTG stat{};
  HRESULT hr = pStream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // The size is checked before the resize, so a huge size reported by Stat never reaches the
  // allocation.
  if (stat.cbSize.QuadPart > RpcFrame::kMaxPayload) return RPC_E_OUT_OF_RESOURCES;
  LARGE_INTEGER start{};
  hr = pStream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  pBytes->resize(stat.cbSize.QuadPart);
  ULONG cbRead = 0;
  hr = pStream->Read(pBytes->data(), static_cast<ULONG>(pBytes->size()), &cbRead);
  if (FAILED(hr)) return hr;
  // The stream may deliver fewer bytes than Stat reported, and there is only one Read. The vector
  // is trimmed to what arrived: a 10-byte Stat with 7 bytes read gives 7.
  pBytes->resize(cbRead);
  return S_OK;
}

HRESULT CRpcByteStream::QueryInterface(REFIID riid, void** ppv) {
  return QueryInterfaceFor<IStream, ISequentialStream>(this, riid, ppv);
}

ULONG CRpcByteStream::Release() {
  const ULONG n = --m_cRef;
  // The count comes from the decrement's own result, so only the thread that reaches zero deletes.
  if (n == 0) delete this;
  return n;
}

HRESULT CRpcByteStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  // A position past the end gives zero rather than an unsigned underflow: size 10 at position 12
  // leaves 0.
  const std::uint64_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
  const ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(cb, left));
  if (n) std::memcpy(pv, m_bytes.data() + m_position, n);
  m_position += n;
  if (pcbRead) *pcbRead = n;
  // A short read is S_FALSE. For example, size 10, position 6 and cb 8 copy 4 bytes.
  return n == cb ? S_OK : S_FALSE;
}

HRESULT CRpcByteStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    // The vector only grows here. Position 12 on 10 bytes with cb 3 resizes to 15, and bytes 10
    // and 11 become zero.
    if (m_position + cb > m_bytes.size()) m_bytes.resize(m_position + cb);
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  if (cb) std::memcpy(m_bytes.data() + m_position, pv, cb);
  m_position += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CRpcByteStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  std::lock_guard<std::mutex> guard(m_lock);
  LONGLONG base = 0;
  if (dwOrigin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(m_position);
  else if (dwOrigin == STREAM_SEEK_END) base = static_cast<LONGLONG>(m_bytes.size());
  else if (dwOrigin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
  const LONGLONG target = base + dlibMove.QuadPart;
  // Only a negative target is refused. STREAM_SEEK_END with -4 on 10 bytes gives 6, and +5 gives
  // 15.
  if (target < 0) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<std::uint64_t>(target);
  if (plibNewPosition) plibNewPosition->QuadPart = m_position;
  return S_OK;
}

HRESULT CRpcByteStream::SetSize(ULARGE_INTEGER libNewSize) {
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    // This may shrink the vector below the position, which stays where it was. std::exception also
    // covers length_error.
    m_bytes.resize(libNewSize.QuadPart);
  } catch (const std::exception&) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

HRESULT CRpcByteStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                               ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  std::vector<std::uint8_t> chunk;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uint64_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    // The copy is bounded by the request, the bytes left and ULONG's range, since Write takes a
    // ULONG.
    const std::uint64_t n = std::min<std::uint64_t>({cb.QuadPart, left, 0xFFFFFFFFu});
    chunk.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                 m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position + n));
    m_position += n;
  }
  ULONG cbWritten = 0;
  // The target is written after this stream's lock is released, so the target's Write never runs
  // under it. That includes a target that is this stream itself.
  const HRESULT hr = pstm->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &cbWritten);
  // This reports the bytes taken from this stream, and the position has already moved by that
  // much, even when the target wrote fewer.
  if (pcbRead) pcbRead->QuadPart = chunk.size();
  if (pcbWritten) pcbWritten->QuadPart = cbWritten;
  return hr;
}

// The flag is ignored because no name is ever filled in.
HRESULT CRpcByteStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pstatstg = {};
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_bytes.size();
  pstatstg->grfMode = STGM_READWRITE;
  return S_OK;
}

HRESULT CRpcByteStream::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  // The lock keeps the copied bytes and position consistent with each other.
  std::lock_guard<std::mutex> guard(m_lock);
  CRpcByteStream* pClone = new (std::nothrow) CRpcByteStream(m_bytes);
  if (!pClone) return E_OUTOFMEMORY;
  pClone->m_position = m_position;
  *ppstm = pClone;
  return S_OK;
}
