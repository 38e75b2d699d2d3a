#include "platform/com/rpc/RpcDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/com/ComTypes.h"
#include "platform/com/rpc/RpcEndpoint.h"
#include "platform/com/rpc/RpcError.h"
#include "platform/registry/RegText.h"

namespace {

constexpr const char* kSubFolder = "/names";

// Closes a descriptor when it goes out of scope.
struct SFd {
  int fd = -1;
  ~SFd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

// The folder of entries: "names" in the runtime folder, which is the user's
// own and closed to others, so the entries need no further check of their
// folder.
HRESULT EntryFolder(std::string* pFolder) {
  std::string folder;
  const HRESULT hr = RpcEndpoint::SocketFolder(&folder);
  if (FAILED(hr)) return hr;
  folder += kSubFolder;
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return RpcError::FromErrno(errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return RpcError::FromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return E_ACCESSDENIED;
  *pFolder = folder;
  return S_OK;
}

// The entry's file name: the name's UTF-8 bytes in hexadecimal, so no name
// can reach outside the folder.
std::optional<std::string> EntryFileName(const std::wstring& name) {
  const std::optional<std::string> utf8 = RegText::ToUtf8(name);
  if (!utf8 || utf8->empty() || utf8->size() > RpcDirectory::kMaxNameBytes) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string file;
  for (const unsigned char c : *utf8) {
    file += kHex[c >> 4];
    file += kHex[c & 0xF];
  }
  return file;
}

HRESULT EntryPath(const std::wstring& name, std::string* pPath) {
  const std::optional<std::string> file = EntryFileName(name);
  if (!file) return E_INVALIDARG;
  std::string folder;
  const HRESULT hr = EntryFolder(&folder);
  if (FAILED(hr)) return hr;
  *pPath = folder + "/" + *file;
  return S_OK;
}

// Whether the entry file open at fd is held by a live publisher: its lock
// cannot be shared.
bool IsHeld(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

bool IsLiveEntry(const std::string& path) {
  SFd entry{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  return entry.fd >= 0 && IsHeld(entry.fd);
}

HRESULT WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RpcError::FromErrno(errno);
    done += static_cast<std::size_t>(n);
  }
  return S_OK;
}

// Reads the whole entry, at most kMaxReferenceBytes.
HRESULT ReadAll(int fd, std::vector<std::uint8_t>* pBytes) {
  pBytes->resize(RpcDirectory::kMaxReferenceBytes + 1);
  std::size_t done = 0;
  while (done < pBytes->size()) {
    const ssize_t n = ::read(fd, pBytes->data() + done, pBytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RpcError::FromErrno(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done == 0 || done > RpcDirectory::kMaxReferenceBytes) return MK_E_UNAVAILABLE;
  pBytes->resize(done);
  return S_OK;
}

}  // namespace

namespace RpcDirectory {

HRESULT Publish(const std::wstring& name, const std::vector<std::uint8_t>& reference,
                CRpcPublication* pPublication) {
  if (!pPublication) return E_POINTER;
  if (reference.empty() || reference.size() > kMaxReferenceBytes) return E_INVALIDARG;
  std::string path;
  HRESULT hr = EntryPath(name, &path);
  if (FAILED(hr)) return hr;
  if (IsLiveEntry(path)) return MK_S_MONIKERALREADYREGISTERED;

  // The entry is written and locked under a name of its own, then renamed
  // into place, so a lookup never sees it unlocked or half written.
  static std::atomic<unsigned> s_next{0};
  const std::string temp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++);
  SFd entry{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR)};
  if (entry.fd < 0) return RpcError::FromErrno(errno);
  hr = ::flock(entry.fd, LOCK_EX | LOCK_NB) == 0 ? WriteAll(entry.fd, reference) : RpcError::FromErrno(errno);
  if (SUCCEEDED(hr) && ::rename(temp.c_str(), path.c_str()) != 0) hr = RpcError::FromErrno(errno);
  if (FAILED(hr)) {
    ::unlink(temp.c_str());
    return hr;
  }
  *pPublication = CRpcPublication(entry.Release(), path);
  return S_OK;
}

HRESULT Find(const std::wstring& name, std::vector<std::uint8_t>* pReference) {
  if (!pReference) return E_POINTER;
  pReference->clear();
  // A name nobody published costs one failed open: the folders are made
  // and checked only once an entry is there.
  const std::optional<std::string> file = EntryFileName(name);
  if (!file) return E_INVALIDARG;
  std::string runtime;
  HRESULT hr = RpcEndpoint::FolderPath(&runtime);
  if (FAILED(hr)) return hr;
  const std::string path = runtime + kSubFolder + "/" + *file;
  SFd entry{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (entry.fd < 0) return errno == ENOENT ? MK_E_UNAVAILABLE : RpcError::FromErrno(errno);
  std::string folder;
  hr = EntryFolder(&folder);
  if (FAILED(hr)) return hr;
  struct stat info {};
  if (::fstat(entry.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return MK_E_UNAVAILABLE;
  // An entry whose publisher has ended stays until the name is published
  // again; it is never given out.
  if (!IsHeld(entry.fd)) return MK_E_UNAVAILABLE;
  return ReadAll(entry.fd, pReference);
}

}  // namespace RpcDirectory
