/*
 * Resolves the path with realpath, then runs one ownership and mode test on the resolved file and
 * on the folder that holds it.
 */
#include "platform/com/ServerPathPolicy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/com/WinError.h"

namespace ServerPathPolicy {
namespace {

// Owned by the user or root, and no write access for group or others.
bool IsTrusted(const struct stat& status) {
  const bool trustedOwner = status.st_uid == 0 || status.st_uid == geteuid();
  // Only the group and other write bits count: mode 0755 or 0644 passes, 0664 or 0646 fails.
  return trustedOwner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

HRESULT Check(const std::string& path, std::string* pResolved) {
  if (path.empty() || path[0] != '/') return CO_E_BAD_PATH;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  const std::string resolved(real.get());
  struct stat file {};
  if (stat(resolved.c_str(), &file) != 0) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  if (!S_ISREG(file.st_mode) || !IsTrusted(file)) return E_ACCESSDENIED;
  // For "/usr/lib/x.so" the folder is "/usr/lib". For "/x.so", rfind gives 0, so the max of 1
  // keeps "/".
  const std::string folder = resolved.substr(0, std::max<std::size_t>(resolved.rfind('/'), 1));
  struct stat parent {};
  if (stat(folder.c_str(), &parent) != 0 || !IsTrusted(parent)) return E_ACCESSDENIED;
  *pResolved = resolved;
  return S_OK;
}

}  // namespace ServerPathPolicy
