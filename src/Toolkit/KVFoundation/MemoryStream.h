// CMemoryStream: a stream over a growable byte buffer. The buffer's length is
// the stream's size; the position may lie beyond it. The buffer is indexed
// with 32 bits, so a memory stream holds less than 4 GiB.
#pragma once

#include "Toolkit/KVFoundation/ByteBuffer.h"
#include "Toolkit/KVFoundation/KVFStreamBase.h"

class CMemoryStream : public CKVFStreamBase {
 public:
  // Largest size a memory stream can have.
  static constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;

  // With pData: a copy of cbSize bytes. Without: an empty stream with room
  // reserved for cbSize bytes. Sizes above kMaxSize give STG_E_MEDIUMFULL
  // (the medium of this stream is full) without reading pData.
  HRESULT Initialize(const void* pData, ULONGLONG cbSize);

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  // Makes the storage cbSize bytes long, new bytes zero unless bClear is
  // false (bytes about to be written). On lack of memory E_OUTOFMEMORY and
  // the storage is unchanged.
  HRESULT ResizeStorage(ULONGLONG cbSize, bool bClear = true);

  CByteBuffer m_storage{kMaxSize};  // the stream's bytes; its length is the size
  ULONGLONG m_ullPosition = 0;     // the seek pointer
};
