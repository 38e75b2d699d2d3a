#include "Toolkit/KVFoundation/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

// Sizes and write ends beyond kMaxSize are refused with STG_E_MEDIUMFULL: the
// stream cannot hold them at all, which callers can tell apart from a
// momentary lack of memory (E_OUTOFMEMORY). Nothing is allocated or read
// before the check.

HRESULT CMemoryStream::Initialize(const void* pData, ULONGLONG cbSize) {
  m_ullPosition = 0;
  if (pData) {
    if (cbSize > kMaxSize) return STG_E_MEDIUMFULL;
    return m_storage.Assign(pData, cbSize) ? S_OK : E_OUTOFMEMORY;
  }
  m_storage.Resize(0);
  // Only a hint: one the stream could never use is ignored.
  if (cbSize <= kMaxSize && !m_storage.Reserve(cbSize)) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CMemoryStream::ResizeStorage(ULONGLONG cbSize, bool bClear) {
  return m_storage.Resize(cbSize, bClear) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (!pv) return STG_E_INVALIDPOINTER;
  const ULONGLONG cbSize = m_storage.Size();
  const ULONG n = m_ullPosition >= cbSize ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, cbSize - m_ullPosition));
  if (n > 0) std::memcpy(pv, m_storage.Data() + m_ullPosition, n);
  m_ullPosition += n;
  if (pcbRead) *pcbRead = n;
  return n < cb ? S_FALSE : S_OK;
}

HRESULT CMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (m_ullPosition > kMaxSize || cb > kMaxSize - m_ullPosition) return STG_E_MEDIUMFULL;
  const ULONGLONG ullEnd = m_ullPosition + cb;
  if (ullEnd > m_storage.Size()) {
    // A gap between the end and the position reads as zeros; the written
    // bytes need no clearing.
    HRESULT hr = m_ullPosition > m_storage.Size() ? ResizeStorage(m_ullPosition) : S_OK;
    if (SUCCEEDED(hr)) hr = ResizeStorage(ullEnd, false);
    if (FAILED(hr)) return hr;
  }
  if (cb > 0) std::memcpy(m_storage.Data() + m_ullPosition, pv, cb);
  m_ullPosition = ullEnd;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  const LONGLONG llMove = dlibMove.QuadPart;
  const auto ullMagnitude = llMove < 0 ? 0 - static_cast<ULONGLONG>(llMove) : static_cast<ULONGLONG>(llMove);
  ULONGLONG ullBase = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      ullBase = 0;
      break;
    case STREAM_SEEK_CUR:
      ullBase = m_ullPosition;
      break;
    case STREAM_SEEK_END:
      ullBase = m_storage.Size();
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  if (dwOrigin != STREAM_SEEK_SET && llMove < 0 && ullMagnitude > ullBase) return STG_E_INVALIDPOINTER;
  // From the start the move is taken as unsigned; unsigned arithmetic gives
  // the same result for the other origins.
  m_ullPosition = ullBase + static_cast<ULONGLONG>(llMove);
  if (plibNewPosition) plibNewPosition->QuadPart = m_ullPosition;
  return S_OK;
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
  if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
  return ResizeStorage(libNewSize.QuadPart);
}

HRESULT CMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                              ULARGE_INTEGER* pcbWritten) {
  if (!pstm) return E_POINTER;
  const ULONGLONG cbSize = m_storage.Size();
  // With the position past the end the whole count stays uncopied.
  const ULONGLONG cbCount = m_ullPosition > cbSize ? cb.QuadPart : std::min(cb.QuadPart, cbSize - m_ullPosition);
  SCopyTotals totals;
  const HRESULT hr = CopyRounds(pstm, cbCount, totals);
  if (totals.ullRead != totals.ullWritten) return STG_E_MEDIUMFULL;
  if (FAILED(hr)) return hr;
  if (totals.ullRead < cbCount) return E_FAIL;
  if (pcbRead) pcbRead->QuadPart = totals.ullRead;
  if (pcbWritten) pcbWritten->QuadPart = totals.ullWritten;
  return S_OK;
}

HRESULT CMemoryStream::Commit(DWORD) { return S_OK; }

HRESULT CMemoryStream::Revert() { return E_NOTIMPL; }

HRESULT CMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CMemoryStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return E_POINTER;
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_storage.Size();
  return S_OK;
}

HRESULT CMemoryStream::Clone(IStream** ppstm) {
  if (ppstm) *ppstm = nullptr;
  return E_NOTIMPL;
}
