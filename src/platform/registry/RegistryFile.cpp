/*
 * Finds the registry file from environment variables or the user's config folder, reads it into a
 * CRegDocument without a lock, and applies changes under an exclusive flock on a sibling ".lock"
 * file. Update takes that lock, reloads through Load, runs the caller's change, and writes only
 * when the change reports one. Writing goes through WriteAtomically, which builds a temporary file
 * in the same folder and renames it over the target, so a reader sees either the old file or the
 * new one whole. A path that is a symbolic link is resolved first, so the rename replaces the
 * link's target and not the link.
 */
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/com/WinError.h"

namespace {

// The one place where errno becomes a Win32 error code.
LONG Win32ErrorFromErrno(int err, LONG fallback) {
  // An errno of 0 maps to ERROR_SUCCESS, so callers can pass a possibly-zero err straight through;
  // unlisted values take the caller's fallback, e.g. EIO during a write becomes ERROR_CANTWRITE.
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    default: return fallback;
  }
}

// Owns a file descriptor.
class CFileDescriptor {
 public:
  explicit CFileDescriptor(int fd) : m_fd(fd) {}
  ~CFileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // Closes now, reporting the error close gives (a late write error).
  int Close() {
    // Setting m_fd to -1 keeps the destructor from closing the same descriptor a second time.
    int rc = ::close(m_fd);
    m_fd = -1;
    return rc;
  }

 private:
  int m_fd;
};

std::filesystem::path HomeFolder() {
  // An empty HOME counts as unset. The password database comes next, and "/" is used when the
  // entry cannot be read into the 4096-byte buffer.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* pResult = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &pResult) == 0 && pResult && pw.pw_dir) return pw.pw_dir;
  return "/";
}

std::filesystem::path ConfigFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  return HomeFolder() / ".config";
}

// Reads the whole file into *pText; a missing file reads as empty.
int ReadWholeFile(const std::filesystem::path& path, std::string* pText) {
  pText->clear();
  CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A missing file or a missing folder above it reads as empty text with result 0, so Load yields
  // an empty document instead of an error.
  if (!fd.IsOpen()) return (errno == ENOENT || errno == ENOTDIR) ? 0 : errno;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      return errno;
    }
    pText->append(buf, static_cast<std::size_t>(n));
  }
}

int WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    // write may accept fewer bytes than asked, so the loop resumes at done until the whole text is
    // written.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int LockExclusive(int fd) {
  // Blocks until every other holder releases the lock; a signal interruption restarts the wait.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// A fresh file next to target, created with the usual permissions.
int CreateTemporary(const std::filesystem::path& target, std::string* pName) {
  // The counter is shared by all threads of the process and the pid separates processes, so names
  // rarely collide; O_EXCL guarantees the file is new.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *pName = target.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(pName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is retried; success or any other error returns at once, with errno
    // left by open.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // After 100 collisions the caller sees EEXIST, which maps to its fallback code.
  errno = EEXIST;
  return -1;
}

}  // namespace

CRegistryFile CRegistryFile::FromEnvironment() {
  if (const char* path = std::getenv("KV_REGISTRY"); path && *path) return CRegistryFile(path);
  return CRegistryFile(ConfigFolder() / "Tarn" / "registry.reg");
}

CRegistryFile CRegistryFile::System() {
  if (const char* path = std::getenv("KV_SYSTEM_REGISTRY"); path && *path) return CRegistryFile(path);
  return CRegistryFile("/etc/Tarn/registry.reg");
}

std::filesystem::path CRegistryFile::Target() const {
  std::error_code ec;
  // A missing file or a failed check also counts as not a link, and the path is used as given.
  if (!std::filesystem::is_symlink(m_path, ec)) return m_path;
  std::filesystem::path target = std::filesystem::weakly_canonical(m_path, ec);
  return ec ? m_path : target;
}

void CRegistryFile::WarnOnce(const std::string& fileKey, std::size_t lineNumber, std::string_view line,
                             std::string_view why) const {
  // Each bad line is reported once per process, not on every read.
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard guard(lock);
  // The key is the file plus the line's text, not its number, so the same bad text moved to
  // another line of that file stays silent.
  if (!reported.insert(fileKey + '\n' + std::string(line)).second) return;
  std::fprintf(stderr, "registry: %s:%zu: %.*s; skipped: %.*s\n", fileKey.c_str(), lineNumber,
               static_cast<int>(why.size()), why.data(), static_cast<int>(line.size()), line.data());
}

LONG CRegistryFile::Load(CRegDocument* pDoc) const {
  const std::filesystem::path target = Target();
  std::string text;
  // A missing file was read as empty text, so only real read errors end the load.
  if (int err = ReadWholeFile(target, &text)) return Win32ErrorFromErrno(err, ERROR_CANTREAD);
  const std::string fileKey = target.string();
  *pDoc = CRegDocument::Parse(text, [&](std::size_t number, std::string_view line, std::string_view why) {
    WarnOnce(fileKey, number, line, why);
  });
  return ERROR_SUCCESS;
}

LONG CRegistryFile::Update(const ChangeFn& change) const {
  const std::filesystem::path target = Target();
  std::error_code ec;
  // create_directories treats folders that already exist as success, so ec is set only on a real
  // failure.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return Win32ErrorFromErrno(ec.value(), ERROR_CANTWRITE);

  // The lock lives on a separate file because the target's inode is replaced by each rename, and a
  // lock on it would not exclude the next writer.
  const std::string lockName = target.string() + ".lock";
  CFileDescriptor lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!lock.IsOpen()) return Win32ErrorFromErrno(errno, ERROR_CANTWRITE);
  if (int err = LockExclusive(lock.Get())) return Win32ErrorFromErrno(err, ERROR_CANTWRITE);

  CRegDocument doc;
  // Reloading after the lock is taken makes the change see whatever another process wrote just
  // before.
  if (LONG rc = Load(&doc); rc != ERROR_SUCCESS) return rc;
  bool bChanged = false;
  // An error, or ERROR_SUCCESS with nothing changed, returns without writing.
  if (LONG rc = change(doc, &bChanged); rc != ERROR_SUCCESS || !bChanged) return rc;
  // The write finishes before lock's destructor closes the lock file, which releases the flock.
  return WriteAtomically(target, doc.Serialize());
}

LONG CRegistryFile::WriteAtomically(const std::filesystem::path& target, const std::string& text) const {
  std::string tempName;
  CFileDescriptor fd(CreateTemporary(target, &tempName));
  if (!fd.IsOpen()) return Win32ErrorFromErrno(errno, ERROR_CANTWRITE);
  // The new file keeps the permissions of the one it replaces.
  struct stat st {};
  int err = 0;
  // When the target does not exist yet, stat fails and the file keeps its creation mode, 0666 less
  // the umask.
  if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd.Get(), st.st_mode & 07777) != 0) err = errno;
  if (!err) err = WriteAll(fd.Get(), text);
  // fsync before the rename makes sure the data is on disk before the name points at it.
  if (!err && ::fsync(fd.Get()) != 0) err = errno;
  // A close failure counts only when no earlier step failed, so the first error is the one
  // returned.
  if (fd.Close() != 0 && !err) err = errno;
  if (!err && ::rename(tempName.c_str(), target.c_str()) != 0) err = errno;
  // On any failure the temporary file is removed and the target is left untouched.
  if (err) ::unlink(tempName.c_str());
  return Win32ErrorFromErrno(err, ERROR_CANTWRITE);
}
