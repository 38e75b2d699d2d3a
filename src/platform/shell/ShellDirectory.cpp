#include "platform/shell/ShellDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace {

// The Win32 code of an errno value of mkdir.
int Win32ErrorFromErrno(int err) {
  if (err == EEXIST) return ERROR_ALREADY_EXISTS;
  if (err == ENOTDIR || err == ENOENT) return ERROR_PATH_NOT_FOUND;
  const HRESULT hr = HresultFromErrno(err);
  return hr == E_FAIL ? ERROR_GEN_FAILURE : static_cast<int>(hr & 0xFFFF);
}

// mkdir of a parent folder: an existing folder is fine, anything else in its
// place is a path that cannot be made.
int MakeParentFolder(const std::string& strPath) {
  if (mkdir(strPath.c_str(), 0777) == 0) return 0;
  const int err = errno;
  if (err != EEXIST) return err;
  struct stat info {};
  return (stat(strPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ? 0 : ENOTDIR;
}

}  // namespace

int SHCreateDirectoryExW(HWND /*hwnd*/, LPCWSTR pszPath, const void* /*psa*/) {
  if (!pszPath || pszPath[0] != L'/') return ERROR_BAD_PATHNAME;
  const std::string strPath = Utf8FromWide(pszPath);
  struct stat info {};
  if (lstat(strPath.c_str(), &info) == 0) return ERROR_ALREADY_EXISTS;

  // Each parent in turn, then the folder itself.
  for (std::size_t slash = strPath.find('/', 1); slash != std::string::npos; slash = strPath.find('/', slash + 1)) {
    if (strPath[slash - 1] == '/') continue;
    if (const int err = MakeParentFolder(strPath.substr(0, slash))) return Win32ErrorFromErrno(err);
  }
  if (strPath.back() == '/') return ERROR_SUCCESS;
  if (mkdir(strPath.c_str(), 0777) != 0) return Win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}
