#include "Toolkit/KVFoundation/LocalFileSystemStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/system/TextConversion.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "logger/KVCheckedSteps.h"

// How the open flags meet Linux:
// - read/write: O_RDONLY, O_WRONLY or O_RDWR; create: O_CREAT | O_TRUNC.
// - sequential: POSIX_FADV_SEQUENTIAL, else POSIX_FADV_RANDOM.
// - write-through: O_DSYNC (data and the metadata needed to read it back).
// - open reparse point: O_NOFOLLOW; a symbolic link then fails to open, as
//   Linux cannot read a link as a file.
// - delete on close: the name is removed right after the open; the data stays
//   readable through this stream until it is destroyed, but the name cannot be
//   opened again (Clone of such a stream fails, as it does for a file whose
//   deletion is pending).
// - share modes have no Linux counterpart: they are advisory and not
//   enforced. The temporary attribute has none either and is dropped.
// Only regular files are opened: the open is non-blocking so that a FIFO
// without a writer cannot hang it, and the kind of file is checked before
// anything else; directories, FIFOs, sockets and devices give
// STG_E_ACCESSDENIED, as opening a directory as a file does on the platform
// the component was written for.

namespace {

enum class EFileOperation { Open, Read, Write };

// The one translation of errno for this stream.
HRESULT HResultFromErrno(int nErrno, EFileOperation eOp) {
  switch (nErrno) {
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return STG_E_INVALIDFUNCTION;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF:
      return STG_E_ACCESSDENIED;
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, a device without a driver
      return eOp == EFileOperation::Open ? STG_E_ACCESSDENIED : E_FAIL;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    case EIO:
      return eOp == EFileOperation::Write ? STG_E_WRITEFAULT : STG_E_READFAULT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    default:
      break;
  }
  switch (eOp) {
    case EFileOperation::Open:
      return E_FAIL;  // a missing file included
    case EFileOperation::Read:
      return STG_E_ACCESSDENIED;
    case EFileOperation::Write:
      return STG_E_CANTSAVE;
  }
  return E_FAIL;
}

int OpenFlags(DWORD dwFlags) {
  int nFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const bool bRead = dwFlags & KVF_CREATESTREAM_READ;
  const bool bWrite = dwFlags & KVF_CREATESTREAM_WRITE;
  nFlags |= (bRead && bWrite) ? O_RDWR : (bWrite ? O_WRONLY : O_RDONLY);
  if (dwFlags & KVF_CREATESTREAM_CREATE) nFlags |= O_CREAT | O_TRUNC;
  if (dwFlags & KVF_CREATESTREAM_WRITE_THROUGH) nFlags |= O_DSYNC;
  if (dwFlags & KVF_CREATESTREAM_OPEN_REPARSE_POINT) nFlags |= O_NOFOLLOW;
  return nFlags;
}

// The absolute form of a path (not resolving links or "..", so that it names
// what the kernel would open from the current folder); the path itself when
// that form cannot be had.
std::string AbsolutePath(const std::string& strPath) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(strPath, ec);
  return ec ? strPath : absolute.native();
}

// 100 ns units since 1601-01-01; times before 1601 give 0.
FILETIME FileTimeFromTimestamp(const struct statx_timestamp& ts) {
  constexpr LONGLONG kSecondsFrom1601To1970 = 11644473600LL;
  const LONGLONG llSeconds = ts.tv_sec + kSecondsFrom1601To1970;
  const ULONGLONG ullTicks = llSeconds < 0 ? 0 : static_cast<ULONGLONG>(llSeconds) * 10000000ULL + ts.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(ullTicks), static_cast<DWORD>(ullTicks >> 32)};
}

// Reads or writes until cb bytes are done, the file ends or an error occurs;
// returns the errno of the error, 0 without one.
template <class Transfer>
int TransferAll(Transfer transfer, ULONG cb, ULONG& cbDone) {
  cbDone = 0;
  while (cbDone < cb) {
    const ssize_t n = transfer(cbDone, cb - cbDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    cbDone += static_cast<ULONG>(n);
  }
  return 0;
}

DWORD StorageMode(DWORD dwFlags) {
  const bool bRead = dwFlags & KVF_CREATESTREAM_READ;
  const bool bWrite = dwFlags & KVF_CREATESTREAM_WRITE;
  DWORD dwMode = (bRead && bWrite) ? STGM_READWRITE : (bWrite ? STGM_WRITE : STGM_READ);
  const bool bShareRead = dwFlags & KVF_CREATESTREAM_SHARE_READ;
  const bool bShareWrite = dwFlags & KVF_CREATESTREAM_SHARE_WRITE;
  if (bShareRead && bShareWrite) {
    dwMode |= STGM_SHARE_DENY_NONE;
  } else if (bShareRead) {
    dwMode |= STGM_SHARE_DENY_WRITE;
  } else if (bShareWrite) {
    dwMode |= STGM_SHARE_DENY_READ;
  } else {
    dwMode |= STGM_SHARE_EXCLUSIVE;
  }
  if (dwFlags & KVF_CREATESTREAM_CREATE) dwMode |= STGM_CREATE;
  return dwMode;
}

}  // namespace

CLocalFileSystemStream::CDescriptor& CLocalFileSystemStream::CDescriptor::operator=(CDescriptor&& o) noexcept {
  if (this != &o) {
    CDescriptor old(Detach());
    m_fd = o.Detach();
  }
  return *this;
}

CLocalFileSystemStream::CDescriptor::~CDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

int CLocalFileSystemStream::CDescriptor::Detach() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

HRESULT CLocalFileSystemStream::Open(const wchar_t* pszPath, DWORD dwFlags) {
  if (!pszPath || !*pszPath || !(dwFlags & (KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE))) return E_INVALIDARG;
  const std::string strPath = AbsolutePath(Utf8FromWide(pszPath));
  m_strPath = WideFromUtf8(strPath);
  m_dwOpenFlags = dwFlags;
  m_file = CDescriptor();

  CDescriptor file(::open(strPath.c_str(), OpenFlags(dwFlags), 0666));
  if (file.Get() < 0) {
    const int nErrno = errno;
    KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityWarning, KV_LOG_CATEGORY, L"Cannot open \"%ls\" (errno %d)",
                         m_strPath.c_str(), nErrno);
    return HResultFromErrno(nErrno, EFileOperation::Open);
  }
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return HResultFromErrno(errno, EFileOperation::Open);
  if (!S_ISREG(st.st_mode)) {
    KVRuntimeLogger::Log(KVRuntimeLogger::LogSeverityWarning, KV_LOG_CATEGORY, L"\"%ls\" is not a regular file",
                         m_strPath.c_str());
    return STG_E_ACCESSDENIED;
  }
  ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  if ((dwFlags & KVF_CREATESTREAM_DELETE_ON_CLOSE) && ::unlink(strPath.c_str()) != 0) {
    return HResultFromErrno(errno, EFileOperation::Open);
  }
  const int nAdvice = (dwFlags & KVF_CREATESTREAM_SEQUENTIAL) ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM;
  ::posix_fadvise(file.Get(), 0, 0, nAdvice);  // only a hint
  m_file = std::move(file);
  return S_OK;
}

HRESULT CLocalFileSystemStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  auto* pBytes = static_cast<char*>(pv);
  ULONG cbDone = 0;
  const int nErrno = TransferAll(
      [&](ULONG cbOffset, ULONG cbLeft) { return ::read(m_file.Get(), pBytes + cbOffset, cbLeft); }, cb, cbDone);
  if (pcbRead) *pcbRead = cbDone;
  if (nErrno != 0) return HResultFromErrno(nErrno, EFileOperation::Read);
  return cbDone < cb ? S_FALSE : S_OK;
}

HRESULT CLocalFileSystemStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  const auto* pBytes = static_cast<const char*>(pv);
  ULONG cbDone = 0;
  const int nErrno = TransferAll(
      [&](ULONG cbOffset, ULONG cbLeft) { return ::write(m_file.Get(), pBytes + cbOffset, cbLeft); }, cb, cbDone);
  if (pcbWritten) *pcbWritten = cbDone;
  if (nErrno != 0) return HResultFromErrno(nErrno, EFileOperation::Write);
  return cbDone < cb ? S_FALSE : S_OK;
}

HRESULT CLocalFileSystemStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  int nWhence = SEEK_SET;
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      nWhence = SEEK_SET;
      break;
    case STREAM_SEEK_CUR:
      nWhence = SEEK_CUR;
      break;
    case STREAM_SEEK_END:
      nWhence = SEEK_END;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  const off_t llPosition = ::lseek(m_file.Get(), dlibMove.QuadPart, nWhence);
  if (llPosition < 0) return STG_E_INVALIDFUNCTION;
  if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(llPosition);
  return S_OK;
}

HRESULT CLocalFileSystemStream::SetSize(ULARGE_INTEGER libNewSize) {
  // ftruncate leaves the file position where it is, so there is nothing to
  // move and nothing to restore.
  if (::lseek(m_file.Get(), 0, SEEK_CUR) < 0) return E_FAIL;
  if (libNewSize.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) return STG_E_MEDIUMFULL;
  if (::ftruncate(m_file.Get(), static_cast<off_t>(libNewSize.QuadPart)) != 0) return STG_E_INVALIDFUNCTION;
  return S_OK;
}

HRESULT CLocalFileSystemStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                       ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return E_POINTER;
  SCopyTotals totals;
  const HRESULT hr = CopyRounds(pstm, cb.QuadPart, totals);
  if (pcbRead) pcbRead->QuadPart = totals.ullRead;
  if (pcbWritten) pcbWritten->QuadPart = totals.ullWritten;
  if (totals.ullRead != totals.ullWritten) return STG_E_MEDIUMFULL;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CLocalFileSystemStream::Commit(DWORD) { return E_NOTIMPL; }

HRESULT CLocalFileSystemStream::Revert() { return E_NOTIMPL; }

HRESULT CLocalFileSystemStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT CLocalFileSystemStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT CLocalFileSystemStream::StatFile(STATSTG& statstg) const {
  struct statx stx {};
  if (::statx(m_file.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    return STG_E_ACCESSDENIED;
  }
  statstg.cbSize.QuadPart = stx.stx_size;
  statstg.mtime = FileTimeFromTimestamp(stx.stx_mtime);
  statstg.atime = FileTimeFromTimestamp(stx.stx_atime);
  // The creation time where the file system keeps one, else the last change.
  statstg.ctime = FileTimeFromTimestamp((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
  return S_OK;
}

HRESULT CLocalFileSystemStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->grfMode = StorageMode(m_dwOpenFlags);
  if (!(grfStatFlag & STATFLAG_NONAME)) {
    const size_t cbName = (m_strPath.size() + 1) * sizeof(wchar_t);
    pstatstg->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(cbName));
    if (!pstatstg->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(pstatstg->pwcsName, m_strPath.c_str(), cbName);
  }
  const HRESULT hr = StatFile(*pstatstg);
  if (FAILED(hr)) {
    // The caller frees nothing of a failed Stat.
    CoTaskMemFree(pstatstg->pwcsName);
    pstatstg->pwcsName = nullptr;
  }
  return hr;
}

HRESULT CLocalFileSystemStream::Clone(IStream** ppstm) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppstm);
  *ppstm = nullptr;
  ULARGE_INTEGER position{};
  KV_CHECK_CALL(hr, Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position));
  // Reopening must not empty the file this stream reads.
  const DWORD dwFlags = m_dwOpenFlags & ~KVF_CREATESTREAM_CREATE;
  CComPtr<IStream> pClone;
  KV_CHECK_CALL(hr, CreateLocalFileSystemStream(m_strPath.c_str(), dwFlags, &pClone));
  LARGE_INTEGER move{};
  move.QuadPart = static_cast<LONGLONG>(position.QuadPart);
  KV_CHECK_CALL(hr, pClone->Seek(move, STREAM_SEEK_SET, nullptr));
  *ppstm = pClone.Detach();
  return S_OK;
}
