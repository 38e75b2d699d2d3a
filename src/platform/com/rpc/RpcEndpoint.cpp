/*
 * Gives the user's socket folder and new socket paths inside it. FolderPath only builds the path.
 * SocketFolder makes the folder if it is absent, then checks its owner and mode even when it has
 * just made it. NewSocketPath goes through SocketFolder, so a path is only handed out inside a
 * folder that passed that check.
 */
#include "platform/com/rpc/RpcEndpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/com/rpc/RpcError.h"

namespace {

constexpr const char* kFolderName = "/kvcom";

// lstat looks at a symbolic link in the folder's place as a link, which fails the folder test,
// instead of following it.
HRESULT CheckOwnFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return RpcError::FromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return E_ACCESSDENIED;
  // Any group or other bit refuses the folder: mode 0750 fails, 0700 passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return E_ACCESSDENIED;
  return S_OK;
}

}  // namespace

HRESULT RpcEndpoint::FolderPath(std::string* pFolder) {
  const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
  // An empty value fails here too, since its first character is the terminator.
  if (!pszRuntime || pszRuntime[0] != '/') return HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND);
  *pFolder = std::string(pszRuntime) + kFolderName;
  return S_OK;
}

HRESULT RpcEndpoint::SocketFolder(std::string* pFolder) {
  std::string folder;
  if (const HRESULT hr = FolderPath(&folder); FAILED(hr)) return hr;
  // EEXIST covers a folder made earlier or made by another process in the meantime; CheckOwnFolder
  // then decides either way.
  if (::mkdir(folder.c_str(), S_IRWXU) == 0) {
    // The process's umask may have taken bits the owner needs.
    if (::chmod(folder.c_str(), S_IRWXU) != 0) return RpcError::FromErrno(errno);
  } else if (errno != EEXIST) {
    return RpcError::FromErrno(errno);
  }
  const HRESULT hr = CheckOwnFolder(folder);
  if (FAILED(hr)) return hr;
  *pFolder = folder;
  return S_OK;
}

HRESULT RpcEndpoint::NewSocketPath(std::string* pPath) {
  static std::atomic<unsigned> s_nextServer{0};
  std::string folder;
  const HRESULT hr = SocketFolder(&folder);
  if (FAILED(hr)) return hr;
  *pPath = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(s_nextServer++) + ".sock";
  return S_OK;
}
