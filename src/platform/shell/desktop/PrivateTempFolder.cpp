#include "platform/shell/desktop/PrivateTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/system/SystemError.h"

namespace {

std::string TempBase() {
  const char* psz = std::getenv("TMPDIR");
  return psz && *psz == '/' ? psz : "/tmp";
}

// Gives back the owner's rights on every folder below, so that a program
// that took them away cannot keep its files from being removed.
void RestoreFolderRights(const std::filesystem::path& folder) {
  std::error_code ec;
  ::chmod(folder.c_str(), S_IRWXU);
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) RestoreFolderRights(it->path());
  }
}

}  // namespace

HRESULT CPrivateTempFolder::Create(const char* pszPrefix) {
  std::string strTemplate = TempBase() + "/" + pszPrefix + "XXXXXX";
  if (!::mkdtemp(strTemplate.data())) return HresultFromErrno(errno);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(strTemplate.c_str(), nullptr), &std::free);
  if (!real) {
    const int err = errno;
    ::rmdir(strTemplate.c_str());
    return HresultFromErrno(err);
  }
  m_strPath = real.get();
  return S_OK;
}

CPrivateTempFolder::~CPrivateTempFolder() {
  if (m_strPath.empty()) return;
  // remove_all does not follow symbolic links: only this folder's own
  // entries go.
  std::error_code ec;
  if (std::filesystem::remove_all(m_strPath, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  RestoreFolderRights(m_strPath);
  std::filesystem::remove_all(m_strPath, ec);
}
