/*
 * Creates one temporary folder per process and points the registry file, HOME and the XDG
 * variables at paths inside it, creating those subfolders. The folder is a function-local static,
 * so the first call makes it and later calls reuse it; its destructor removes the whole tree at
 * normal exit.
 */
#include "FuzzFolders.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace KVFuzz {

namespace {

namespace fs = std::filesystem;

// The folder of this process; removed by the destructor at normal exit.
class CPrivateFolder {
 public:
  CPrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the created name; a fuzz target
    // cannot run without the folder, so failure aborts.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    m_path = pattern;
  }
  ~CPrivateFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;

  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

void SetTo(const char* name, const fs::path& path) { setenv(name, path.c_str(), 1); }

}  // namespace

const fs::path& UsePrivateFolders() {
  static CPrivateFolder folder;
  const fs::path& root = folder.Path();
  SetTo("KV_REGISTRY", root / "registry.reg");
  SetTo("HOME", root / "home");
  SetTo("XDG_CONFIG_HOME", root / "config");
  SetTo("XDG_DATA_HOME", root / "data");
  SetTo("XDG_CACHE_HOME", root / "cache");
  SetTo("XDG_RUNTIME_DIR", root / "runtime");
  // Repeated calls set the same values again, and create_directories does nothing for folders that
  // already exist.
  for (const char* dir : {"home", "config", "data", "cache", "runtime"}) fs::create_directories(root / dir);
  return root;
}

}  // namespace KVFuzz
