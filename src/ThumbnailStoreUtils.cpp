/*
 * Carries out the store's file operations on a POSIX file system, turning wide paths into UTF-8
 * for each system call. Folder listings open the folder once and then reach entries by name
 * relative to its descriptor, without following symbolic links, so sizing and eviction stay inside
 * the folder they were given. Thumbnails and fail markers reach disk through WriteFileWhole's
 * write-then-rename, and cache names come from an MD5 digest fetched once per process.
 * BuildStoreFolders fills a store's size folders. The other functions take only paths and share no
 * state beyond the digest and the temporary-name counter.
 */
#include "ThumbnailStoreUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "GDIPlusHelper.h"
#include "IKVThumbnailIconStore.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "appfolders/TarnAppFolders.h"
#include "appfolders/TarnPath.h"
#include "platform/shell/ShellDirectory.h"
#include "platform/shell/ShellPath.h"
#include "platform/system/TextConversion.h"
#include "logger/KVRuntimeLoggerAPI.h"

namespace {

using KVRuntimeLogger::Log;
constexpr LPCWSTR kCategory = L"KVThumbnailStore";

// The product line whose applications root holds the stores.
constexpr LONG kProductLine = 1028;
// Returned when the product line's base folder does not fit a MAX_PATH buffer.
constexpr HRESULT kErrorInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);
// The JPEG quality of cache files and fail markers.
constexpr LONG kJpegQuality = 90;

struct SSizeFolder {
  LONG lKey;
  const wchar_t* pszName;
};
// The folders are created in this order, and a failure on any one of them stops the build.
constexpr std::array<SSizeFolder, 4> kSizeFolders{{
    {CKVThumbnailStoreUtils::SizeKeyFail, L"fail"},
    {KVTHUMBNAIL_SIZE_SMALL, L"small"},
    {KVTHUMBNAIL_SIZE_NORMAL, L"normal"},
    {KVTHUMBNAIL_SIZE_LARGE, L"large"},
}};

// Seconds and nanoseconds are added at nanosecond resolution, so no precision is lost.
KVFileTime FromStatx(const statx_timestamp& t) {
  return KVFileTime(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}
KVFileTime FromTimespec(const timespec& t) {
  return KVFileTime(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

// An open directory stream; closing it closes its descriptor.
struct SDirCloser {
  void operator()(DIR* pDir) const { closedir(pDir); }
};
using DirPtr = std::unique_ptr<DIR, SDirCloser>;

// Opens a folder below dirFd (or a path, with AT_FDCWD) without following a
// symbolic link in its last part.
DirPtr OpenFolderAt(int dirFd, const char* pszName) {
  // O_NOFOLLOW makes a symbolic link as the last part fail instead of being entered, and
  // O_DIRECTORY rejects anything that is not a folder.
  const int fd = openat(dirFd, pszName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DirPtr pDir(fdopendir(fd));
  // On success the stream owns fd; on failure the descriptor would leak unless it is closed here.
  if (!pDir) close(fd);
  return pDir;
}

bool IsDotEntry(const char* pszName) {
  return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

// Sum of the regular files' sizes below an open folder. Symbolic links are
// neither followed nor counted, so a link loop ends nowhere.
LONGLONG FolderSizeOf(DIR* pDir) {
  LONGLONG i64Total = 0;
  const int dirFd = dirfd(pDir);
  // Each subfolder opens a descriptor of its own, held only until its subtree is summed, so depth
  // rather than breadth bounds the descriptors open at once.
  while (const dirent* pEntry = readdir(pDir)) {
    if (IsDotEntry(pEntry->d_name)) continue;
    struct stat st {};
    if (fstatat(dirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISREG(st.st_mode)) {
      i64Total += st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
      if (DirPtr pSub = OpenFolderAt(dirFd, pEntry->d_name)) i64Total += FolderSizeOf(pSub.get());
    }
  }
  return i64Total;
}

bool IsDirectory(LPCWSTR pszPath) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder here.
  return stat(CKVThumbnailStoreUtils::ToFileSystemPath(pszPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The root and the four size folders of a store, created where missing.
HRESULT BuildStoreFoldersInto(std::wstring& strRoot, std::map<LONG, std::wstring>& mapFolders, LPCWSTR pszSoftware) {
  // A thread has no token of its own here: the folders are those of the
  // calling process's user.
  std::wstring strBase;
  const HRESULT hr = CTarnAppFolders(false).GetFolder(kProductLine, strBase, nullptr);
  if (FAILED(hr)) return hr;
  if (strBase.size() >= MAX_PATH) return kErrorInsufficientBuffer;

  wchar_t szRoot[MAX_PATH];
  // The length check above makes room for the terminator written next.
  strBase.copy(szRoot, strBase.size());
  szRoot[strBase.size()] = L'\0';
  // A software name needs both appends to succeed; without a name, a single append is made.
  const bool bAppended = pszSoftware && *pszSoftware
                             ? PathAppendW(szRoot, pszSoftware) && PathAppendW(szRoot, L".thumblocal")
                             : PathAppendW(szRoot, L".thumbnails");
  if (!bAppended) return E_FAIL;

  for (const SSizeFolder& folder : kSizeFolders) {
    wchar_t szFolder[MAX_PATH];
    std::wcscpy(szFolder, szRoot);
    if (!PathAppendW(szFolder, folder.pszName) || !PathAddBackslashW(szFolder)) return E_FAIL;
    // The result is not read: the folder may already exist. The check on the next line decides
    // success either way.
    SHCreateDirectoryExW(nullptr, szFolder, nullptr);
    if (!IsDirectory(szFolder)) return E_FAIL;
    // emplace does not overwrite a key already present, so the caller clears the map first.
    mapFolders.emplace(folder.lKey, szFolder);
  }
  // strRoot changes only on success.
  strRoot = szRoot;
  return S_OK;
}

// The whole content of a stream, from its start.
bool ReadWholeStream(IStream* pStream, std::vector<BYTE>& bytes) {
  STATSTG stat{};
  LARGE_INTEGER start{};
  // Reading starts at the stream's start whatever its current position, and the position moves as
  // a side effect.
  if (FAILED(pStream->Stat(&stat, STATFLAG_NONAME)) || FAILED(pStream->Seek(start, STREAM_SEEK_SET, nullptr))) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  ULONG cbRead = 0;
  // One Read must deliver every byte; a short read fails.
  return SUCCEEDED(pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead)) && cbRead == bytes.size();
}

// The picture as JPEG of the cache files' quality, in memory.
Gdiplus::Status EncodeJpeg(Gdiplus::Image& image, const CLSID& clsidJpeg, std::vector<BYTE>& bytes) {
  LONG lQuality = kJpegQuality;
  Gdiplus::EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0].Guid = Gdiplus::EncoderQuality;
  params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  params.Parameter[0].NumberOfValues = 1;
  // The parameter points at lQuality, which must outlive the Save call below.
  params.Parameter[0].Value = &lQuality;

  CComPtr<IStream> pStream;
  // A failure to create the memory stream is reported as OutOfMemory.
  if (FAILED(KVFCreateMemoryStream(nullptr, 0, &pStream))) return Gdiplus::OutOfMemory;
  const Gdiplus::Status status = image.Save(pStream, &clsidJpeg, &params);
  if (status != Gdiplus::Ok) return status;
  return ReadWholeStream(pStream, bytes) ? Gdiplus::Ok : Gdiplus::GenericError;
}

bool WriteAll(int fd, const BYTE* pData, std::size_t cbData) {
  while (cbData > 0) {
    const ssize_t n = write(fd, pData, cbData);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    pData += n;
    cbData -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the file beside its target under a name of its own and renames it
// into place, so that a reader sees the old file or the whole new one, never
// a part.
bool WriteFileWhole(const std::string& strTarget, const std::vector<BYTE>& bytes) {
  // The process id keeps temporary names apart across processes, and the counter keeps them apart
  // across threads. For "/x/ab.jpeg" in process 1234 with counter 0, the name is
  // "/x/.ab.jpeg.1234-0.tmp".
  static std::atomic<unsigned> s_uCounter{0};
  const std::size_t slash = strTarget.rfind('/');
  const std::string strFolder = slash == std::string::npos ? std::string() : strTarget.substr(0, slash + 1);
  const std::string strName = slash == std::string::npos ? strTarget : strTarget.substr(slash + 1);
  const std::string strTemp = strFolder + "." + strName + "." + std::to_string(getpid()) + "-" +
                              std::to_string(s_uCounter.fetch_add(1)) + ".tmp";

  // O_EXCL fails rather than reuse an existing name, and O_NOFOLLOW refuses a link planted at that
  // name. The mode is subject to the umask.
  const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool bWritten = WriteAll(fd, bytes.data(), bytes.size());
  // A failed close counts as a failed write, because write errors may surface only at close.
  const bool bClosed = close(fd) == 0;
  // The temporary file lies in the target's folder, so rename replaces the target in one step.
  if (bWritten && bClosed && rename(strTemp.c_str(), strTarget.c_str()) == 0) return true;
  unlink(strTemp.c_str());
  return false;
}

// The MD5 digest of OpenSSL, fetched once per process.
const EVP_MD* Md5() {
  // Static initialisation runs once, even with concurrent callers. The digest is never freed and
  // is null when MD5 cannot be fetched.
  static EVP_MD* pMd5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return pMd5;
}

struct SDigestContextFree {
  void operator()(EVP_MD_CTX* pContext) const { EVP_MD_CTX_free(pContext); }
};

// The times of a regular file; false when there is none.
bool FileInfoOf(const std::wstring& strPath, int nFlags, CKVThumbnailStoreUtils::SFileInfo& info) {
  struct statx stx {};
  const std::string strFsPath = CKVThumbnailStoreUtils::ToFileSystemPath(strPath);
  // nFlags decides whether a symbolic link is followed, and anything other than a regular file
  // yields false.
  if (statx(AT_FDCWD, strFsPath.c_str(), nFlags, STATX_TYPE | STATX_BTIME | STATX_MTIME | STATX_CTIME | STATX_SIZE,
            &stx) != 0 ||
      !S_ISREG(stx.stx_mode)) {
    return false;
  }
  info.lastWrite = FromStatx(stx.stx_mtime);
  info.statusChange = FromStatx(stx.stx_ctime);
  // Without a birth time the change time stands in (see the header).
  info.creation = FromStatx((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
  info.i64Size = static_cast<LONGLONG>(stx.stx_size);
  return true;
}

std::wstring HexDigest(const unsigned char* pDigest, unsigned int cbDigest) {
  // Each byte gives two lower-case digits, high nibble first: 0xA3 becomes "a3", so a 16-byte MD5
  // becomes 32 characters.
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring strHex;
  strHex.reserve(cbDigest * 2);
  for (unsigned int i = 0; i < cbDigest; ++i) {
    strHex += kHex[pDigest[i] >> 4];
    strHex += kHex[pDigest[i] & 0x0F];
  }
  return strHex;
}

}  // namespace

// A new store starts with an empty root and a size of -1, meaning not yet measured.
STHUMBNAILSTORE::STHUMBNAILSTORE()
    : m_strRootPath(std::wstring(), L"m_strRootPath", KVRuntimeLogger::LogSeverityInfo, kCategory, this,
                    L"STHUMBNAILSTORE"),
      m_i64StoreSize(-1, L"m_i64StoreSize", KVRuntimeLogger::LogSeverityInfo, kCategory, this, L"STHUMBNAILSTORE") {}

std::string CKVThumbnailStoreUtils::ToFileSystemPath(std::wstring_view strPath) {
  return Utf8FromWide(strPath);
}

bool CKVThumbnailStoreUtils::IsPlainFolderName(std::wstring_view strName) {
  if (strName.empty() || strName == L"." || strName == L"..") return false;
  // The two-character view keeps the NUL in the search set; a plain literal would end at it.
  return strName.find_first_of(std::wstring_view(L"/\0", 2)) == std::wstring_view::npos;
}

bool CKVThumbnailStoreUtils::BuildStoreFolders(std::wstring& strRoot, STHUMBNAILSTORE& store, LPCWSTR pszSoftware) {
  // The map is cleared before the build and again on failure, so a store never keeps a partial set
  // of folders.
  store.m_mapSizeFolders.clear();
  const HRESULT hr = BuildStoreFoldersInto(strRoot, store.m_mapSizeFolders, pszSoftware);
  if (FAILED(hr)) {
    Log(KVRuntimeLogger::LogSeverityError, kCategory, L"Could not build the store folders for \"%ls\": 0x%08X",
        pszSoftware ? pszSoftware : L"", static_cast<unsigned>(hr));
    store.m_mapSizeFolders.clear();
    return false;
  }
  return true;
}

std::wstring CKVThumbnailStoreUtils::MakeThumbnailFileName(std::wstring_view strUri) {
  if (strUri.empty()) return {};
  const std::string strBytes = Utf8FromWide(strUri);
  std::unique_ptr<EVP_MD_CTX, SDigestContextFree> pContext(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int cbDigest = 0;
  // Any failure of the digest gives an empty name, the same result as an empty URI.
  if (!pContext || !Md5() || !EVP_DigestInit_ex2(pContext.get(), Md5(), nullptr) ||
      !EVP_DigestUpdate(pContext.get(), strBytes.data(), strBytes.size()) ||
      !EVP_DigestFinal_ex(pContext.get(), digest, &cbDigest)) {
    return {};
  }
  return HexDigest(digest, cbDigest) + L".jpeg";
}

HRESULT CKVThumbnailStoreUtils::SaveThumbnail(const std::wstring& strPath, KVPicturePtr pImage, IStream** ppStream) {
  // The out stream is nulled first, so every failure path leaves the caller null.
  if (ppStream) *ppStream = nullptr;
  if (!pImage || strPath.empty()) return E_FAIL;
  CLSID clsidJpeg{};
  if (GDIPlusHelper::CGDIPlus::GetEncoderIndex(L"image/jpeg", &clsidJpeg) < 0) return E_FAIL;

  std::vector<BYTE> bytes;
  const Gdiplus::Status status = EncodeJpeg(*pImage, clsidJpeg, bytes);
  if (status != Gdiplus::Ok || !WriteFileWhole(ToFileSystemPath(strPath), bytes)) {
    // The image carries the encoder's status, or Win32Error when only the file write failed.
    pImage->SetStatus(status != Gdiplus::Ok ? status : Gdiplus::Win32Error);
    Log(KVRuntimeLogger::LogSeverityWarning, kCategory, L"Could not write thumbnail file. Write protected?");
    return E_FAIL;
  }
  if (!ppStream) return S_OK;

  // The copy handed back is encoded with the encoder's default quality.
  CComPtr<IStream> pStream;
  HRESULT hr = KVFCreateMemoryStream(nullptr, 0, &pStream);
  if (FAILED(hr)) return hr;
  if (pImage->Save(pStream, &clsidJpeg) != Gdiplus::Ok) return E_FAIL;
  LARGE_INTEGER start{};
  // The stream is rewound so its reader starts at the first byte; Detach then hands its reference
  // to the caller.
  pStream->Seek(start, STREAM_SEEK_SET, nullptr);
  *ppStream = pStream.Detach();
  return S_OK;
}

HRESULT CKVThumbnailStoreUtils::SaveFailMarker(const std::wstring& strPath, IStream* pContent) {
  std::vector<BYTE> bytes;
  // ReadWholeStream rewinds pContent, so its position moves.
  if (strPath.empty() || !pContent || !ReadWholeStream(pContent, bytes)) return E_FAIL;
  if (!WriteFileWhole(ToFileSystemPath(strPath), bytes)) {
    Log(KVRuntimeLogger::LogSeverityWarning, kCategory, L"Could not write thumbnail file. Write protected?");
    return E_FAIL;
  }
  return S_OK;
}

LONGLONG CKVThumbnailStoreUtils::GetFolderSize(const std::wstring& strPath) {
  if (strPath.empty()) return -1;
  // The folder itself is not followed when it is a symbolic link, and such a folder gives -1 like
  // any folder that cannot be opened.
  DirPtr pDir = OpenFolderAt(AT_FDCWD, ToFileSystemPath(strPath).c_str());
  return pDir ? FolderSizeOf(pDir.get()) : -1;
}

LONGLONG CKVThumbnailStoreUtils::GetFileSize(const std::wstring& strPath) {
  struct stat st {};
  // lstat gives a link's own size. Any failure, not found included, gives 0, the same as an empty
  // file.
  if (lstat(ToFileSystemPath(strPath).c_str(), &st) != 0) return 0;
  return st.st_size;
}

bool CKVThumbnailStoreUtils::GetStoreFileInfo(const std::wstring& strPath, SFileInfo& info) {
  return FileInfoOf(strPath, AT_SYMLINK_NOFOLLOW, info);
}

bool CKVThumbnailStoreUtils::GetSourceFileInfo(const std::wstring& strPath, SFileInfo& info) {
  return FileInfoOf(strPath, 0, info);
}

void CKVThumbnailStoreUtils::TouchFile(const std::wstring& strPath) {
  // UTIME_OMIT leaves the access time alone and UTIME_NOW sets the modification time. The kernel
  // also renews the change time, which matters where it stands in for birth time.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  utimensat(AT_FDCWD, ToFileSystemPath(strPath).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void CKVThumbnailStoreUtils::DeleteMatchingFiles(const std::wstring& strFolder, LPCWSTR pszPattern) {
  DirPtr pDir = OpenFolderAt(AT_FDCWD, ToFileSystemPath(strFolder).c_str());
  // A null pattern does nothing, even though the folder opens first.
  if (!pDir || !pszPattern) return;
  const std::string strPattern = Utf8FromWide(pszPattern);
  const int dirFd = dirfd(pDir.get());
  while (const dirent* pEntry = readdir(pDir.get())) {
    // fnmatch without FNM_PERIOD lets a wildcard match a leading dot, so "*" also matches hidden
    // temporary files. unlinkat with flag 0 skips folders, and failures are ignored.
    if (IsDotEntry(pEntry->d_name) || fnmatch(strPattern.c_str(), pEntry->d_name, 0) != 0) continue;
    unlinkat(dirFd, pEntry->d_name, 0);
  }
}

LONGLONG CKVThumbnailStoreUtils::DeleteLastModifedFiles(const std::wstring& strFolder, LONGLONG i64Budget) {
  if (strFolder.empty()) return 0;
  DirPtr pDir = OpenFolderAt(AT_FDCWD, ToFileSystemPath(strFolder).c_str());
  if (!pDir) return 0;
  const int dirFd = dirfd(pDir.get());

  struct SEntry {
    std::string strName;
    LONGLONG i64Size;
  };
  // Oldest first; a file with the same time goes after those already there.
  std::multimap<KVFileTime, SEntry> files;
  while (const dirent* pEntry = readdir(pDir.get())) {
    if (IsDotEntry(pEntry->d_name)) continue;
    struct stat st {};
    // Anything but a folder is collected, symbolic links included, each with its own size.
    if (fstatat(dirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    const std::wstring strName = WideFromUtf8(pEntry->d_name);
    Log(KVRuntimeLogger::LogSeverityTrace, kCategory, L"Add file to set %ls", strName.c_str());
    files.emplace(FromTimespec(st.st_mtim), SEntry{pEntry->d_name, st.st_size});
  }

  LONGLONG i64Removed = 0;
  for (const auto& [time, entry] : files) {
    // The budget is checked before each deletion. With a budget of 100 and two files of 60, both
    // go: 40 bytes remain after the first. A budget of 0 or less deletes nothing.
    if (i64Budget - i64Removed <= 0) break;
    const std::wstring strPath = TarnPath::Join(strFolder, WideFromUtf8(entry.strName));
    // A file that cannot be deleted is not counted and does not stop the loop.
    if (unlinkat(dirFd, entry.strName.c_str(), 0) != 0) {
      Log(KVRuntimeLogger::LogSeverityInfo, kCategory, L"Could not delete file %ls", strPath.c_str());
      continue;
    }
    Log(KVRuntimeLogger::LogSeverityInfo, kCategory, L"Delete file %ls", strPath.c_str());
    i64Removed += entry.i64Size;
  }
  return i64Removed;
}

bool CKVThumbnailStoreUtils::DeleteFile(const std::wstring& strPath, bool& bNotFound) {
  bNotFound = false;
  if (unlink(ToFileSystemPath(strPath).c_str()) == 0) return true;
  // errno is read straight after unlink. Failures other than a missing file leave bNotFound false.
  bNotFound = errno == ENOENT;
  return false;
}
