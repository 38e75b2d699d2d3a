/*
 * Answers questions about the running process from /proc/self and the dynamic loader: the
 * executable's path, the command line, and the file of the module holding an address. Paths are
 * made canonical where realpath can resolve them.
 */
#include "platform/system/ProcessInfo.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

std::string CanonicalPath(const char* pszPath) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(pszPath, nullptr), &std::free);
  // When realpath fails, the path comes back as it was given.
  return resolved ? std::string(resolved.get()) : std::string(pszPath);
}

std::string GetHostExecutablePath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // A failed readlink, or one that fills the whole buffer and so may be cut short, gives empty.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

std::string FolderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // The folder keeps its trailing slash: "/usr/lib/a.so" gives "/usr/lib/", and a name without a
  // slash gives empty.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string JoinCommandLine(std::string_view rawCmdline) {
  // Arguments end with a NUL each; the last NUL ends the list.
  if (!rawCmdline.empty() && rawCmdline.back() == '\0') rawCmdline.remove_suffix(1);
  // "kvthumb\0-v\0" becomes "kvthumb -v", and an empty list stays empty.
  std::string joined(rawCmdline);
  for (char& c : joined) {
    if (c == '\0') c = ' ';
  }
  return joined;
}

std::string GetProcessCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return JoinCommandLine(raw);
}

std::string GetModulePath(const void* pAddress) {
  Dl_info info{};
  link_map* pMap = nullptr;
  // RTLD_DL_LINKMAP yields the link_map of the module holding the address; an address in no module
  // gives empty.
  if (::dladdr1(pAddress, &info, reinterpret_cast<void**>(&pMap), RTLD_DL_LINKMAP) == 0 || !pMap) return {};
  // The executable's own entry carries no file name.
  if (!pMap->l_name || pMap->l_name[0] == '\0') return GetHostExecutablePath();
  return CanonicalPath(pMap->l_name);
}
