#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ToolSupport.h"

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinkHops = 40;

// Where a path ends up after its chain of symbolic links.
struct SLinkEnd {
  std::string strPath;
  bool bExists = false;
  struct stat st {};
};

// The folder part of a path with its final "/", or "" for a bare name.
std::string FolderOf(const std::string& strPath) {
  const std::size_t nSlash = strPath.find_last_of('/');
  return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash + 1);
}

// Follows a chain of symbolic links to the name it ends at, which need not
// exist (a dangling link ends at the name it points to). 0, or the errno
// value that stopped it.
int FollowLinks(const std::string& strPath, SLinkEnd& end) {
  std::string strCurrent = strPath;
  for (int nHops = 0; nHops <= kMaxLinkHops; ++nHops) {
    if (::lstat(strCurrent.c_str(), &end.st) != 0) {
      if (errno != ENOENT) return errno;
      end.strPath = strCurrent;
      return 0;
    }
    if (!S_ISLNK(end.st.st_mode)) {
      end.strPath = strCurrent;
      end.bExists = true;
      return 0;
    }
    std::error_code error;
    const std::string strLink = std::filesystem::read_symlink(strCurrent, error).string();
    if (error) return error.value();
    if (strLink.empty()) return ENOENT;
    strCurrent = strLink.front() == '/' ? strLink : FolderOf(strCurrent) + strLink;
  }
  return ELOOP;
}

// What a file that cannot take a picture is, in words.
const char* RefusedKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file, FIFO or character device";
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool COutputFile::Write(IStream* pStream) {
  if (m_strPath == "-") return CopyTo(pStream, STDOUT_FILENO);
  SLinkEnd end;
  if (const int err = FollowLinks(m_strPath, end)) return FailWithErrno(err);
  if (!end.bExists || S_ISREG(end.st.st_mode)) {
    return ReplaceFile(pStream, end.strPath, end.bExists, end.st.st_mode, end.st.st_uid, end.st.st_gid);
  }
  if (S_ISFIFO(end.st.st_mode) || S_ISCHR(end.st.st_mode)) return WriteInPlace(pStream, end.strPath);
  return Fail(m_strPath + " is " + RefusedKind(end.st.st_mode));
}

// FIFOs and devices take the bytes as they come: no temporary file, no
// truncation.
bool COutputFile::WriteInPlace(IStream* pStream, const std::string& strTarget) {
  const int fd = ::open(strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno);
  bool bOk = CopyTo(pStream, fd);
  if (::close(fd) != 0 && bOk) bOk = FailWithErrno(errno);
  return bOk;
}

// A temporary file next to the target, renamed over it once it is complete
// (not synced first: like other picture tools, a thumbnail is not worth a
// wait for the disk). An existing file keeps its mode and, where the process may
// give it, its owner; a new one gets 0644 less the umask.
bool COutputFile::ReplaceFile(IStream* pStream, const std::string& strTarget, bool bExists, mode_t mode, uid_t uid,
                              gid_t gid) {
  // A short hidden name: the target's own name may already be as long as a
  // name can be.
  std::string strTemp = FolderOf(strTarget) + ".kvthumb-XXXXXX";
  const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno);
  bool bOk = CopyTo(pStream, fd);
  if (bOk && bExists && (uid != ::geteuid() || gid != ::getegid()) && ::fchown(fd, uid, gid) != 0) {
    // Not ours to give away: the file then belongs to whoever wrote it.
  }
  const mode_t wanted = bExists ? (mode & 07777) : (0644 & ~CurrentUmask());
  if (bOk && ::fchmod(fd, wanted) != 0) bOk = FailWithErrno(errno);
  if (::close(fd) != 0 && bOk) bOk = FailWithErrno(errno);
  if (bOk && ::rename(strTemp.c_str(), strTarget.c_str()) != 0) bOk = FailWithErrno(errno);
  if (!bOk) ::unlink(strTemp.c_str());
  return bOk;
}

bool COutputFile::CopyTo(IStream* pStream, int fd) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ULONG cbRead = 0;
    const HRESULT hr = pStream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &cbRead);
    if (FAILED(hr)) return Fail("cannot read the picture: " + DescribeResult(hr));
    if (cbRead > 0 && !WriteAll(fd, buffer.data(), cbRead)) return FailWithErrno(errno);
    if (cbRead < buffer.size()) return true;
  }
}

bool COutputFile::Fail(const std::string& strError) {
  m_strError = strError;
  return false;
}

bool COutputFile::FailWithErrno(int err) {
  return Fail("cannot write " + m_strPath + ": " + std::system_category().message(err));
}
