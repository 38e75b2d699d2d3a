// CLocalFileSystemStream: a stream over an open local file. Created unopened;
// Open makes it usable. The descriptor is closed when the stream is destroyed
// or opened again.
#pragma once

#include <string>

#include "Toolkit/KVFoundation/KVFStreamBase.h"

class CLocalFileSystemStream : public CKVFStreamBase {
 public:
  // Opens pszPath with KVF_CREATESTREAM_* flags. E_INVALIDARG for a null or
  // empty path or flags without read and write; STG_E_ACCESSDENIED for
  // anything that is not a regular file; E_FAIL for a missing file.
  HRESULT Open(const wchar_t* pszPath, DWORD dwFlags);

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
  // Owns one file descriptor; -1 when none.
  class CDescriptor {
   public:
    CDescriptor() = default;
    explicit CDescriptor(int fd) : m_fd(fd) {}
    CDescriptor(CDescriptor&& o) noexcept : m_fd(o.Detach()) {}
    CDescriptor& operator=(CDescriptor&& o) noexcept;
    ~CDescriptor();
    int Get() const { return m_fd; }
    int Detach();

   private:
    int m_fd = -1;
  };

  // Fills the file fields of a STATSTG from the open file.
  HRESULT StatFile(STATSTG& statstg) const;

  CDescriptor m_file;        // the open file; none until opened
  std::wstring m_strPath;    // the absolute path as opened
  DWORD m_dwOpenFlags = 0;   // the KVF_CREATESTREAM_* flags it was opened with
};
