#include "family/ImageProcessing/ImageFileSource.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "family/ImageProcessing/ImageFile.h"
#include "platform/system/SystemError.h"

namespace ImageProcess {
namespace {

// Closes the descriptor when the scope ends.
class CDescriptorCloser {
 public:
  explicit CDescriptorCloser(int fd) : m_fd(fd) {}
  ~CDescriptorCloser() { ::close(m_fd); }
  CDescriptorCloser(const CDescriptorCloser&) = delete;
  CDescriptorCloser& operator=(const CDescriptorCloser&) = delete;

 private:
  int m_fd;
};

}  // namespace

HRESULT OpenImageSource(const wchar_t* pszUri, KVVips::SourceRef& out) {
  std::string path;
  if (HRESULT hr = LocalPathFromUri(pszUri, path); FAILED(hr)) return hr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HresultFromErrno(errno);
  const CDescriptorCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return HresultFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return E_INVALIDARG;
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) return E_OUTOFMEMORY;
  // libvips reads through a descriptor of its own.
  out = KVVips::SourceRef::Adopt(vips_source_new_from_descriptor(fd));
  if (out) return S_OK;
  vips_error_clear();
  return E_FAIL;
}

}  // namespace ImageProcess
