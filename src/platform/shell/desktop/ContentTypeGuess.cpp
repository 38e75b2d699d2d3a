#include "platform/shell/desktop/ContentTypeGuess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <vector>

#include "platform/shell/glib/GLibHolders.h"

namespace {

// shared-mime-info's magic rules look at most this far into a file (ISO
// images are told at 32 KiB); reading more would only cost time.
constexpr std::size_t kSniffBytes = 64 * 1024;

// Up to kSniffBytes of a regular file's head; empty when it cannot be read.
// A FIFO or device is never opened for reading, so the guess cannot block.
std::vector<unsigned char> HeadOf(const std::string& strPath) {
  std::vector<unsigned char> head;
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return head;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head.resize(kSniffBytes);
    std::size_t cb = 0;
    while (cb < head.size()) {
      const ssize_t n = ::read(fd, head.data() + cb, head.size() - cb);
      if (n <= 0) break;
      cb += static_cast<std::size_t>(n);
    }
    head.resize(cb);
  }
  ::close(fd);
  return head;
}

}  // namespace

std::string CContentTypeGuess::MimeTypeOf(const std::string& strPath) {
  const std::vector<unsigned char> head = HeadOf(strPath);
  return MimeTypeOf(strPath, head.data(), head.size());
}

std::string CContentTypeGuess::MimeTypeOf(const std::string& strName, const void* pData, std::size_t cb) {
  gboolean bUncertain = FALSE;
  KVGLib::CharPtr type(g_content_type_guess(strName.empty() ? nullptr : strName.c_str(),
                                            cb ? static_cast<const guchar*>(pData) : nullptr, cb, &bUncertain));
  if (!type || g_content_type_is_unknown(type.get())) return {};
  KVGLib::CharPtr mime(g_content_type_get_mime_type(type.get()));
  return mime ? std::string(mime.get()) : std::string();
}

bool CContentTypeGuess::IsA(const std::string& strType, const std::string& strSupertype) {
  if (strType.empty() || strSupertype.empty()) return false;
  return g_content_type_is_a(strType.c_str(), strSupertype.c_str());
}
