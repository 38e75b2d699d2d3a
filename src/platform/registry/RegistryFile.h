// Where the registry file lives and how it is read and replaced safely while
// other processes use it too.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/registry/RegDocument.h"

class CRegistryFile {
 public:
  explicit CRegistryFile(std::filesystem::path path) : m_path(std::move(path)) {}
  // KV_REGISTRY, else $XDG_CONFIG_HOME/Tarn/registry.reg, else
  // ~/.config/Tarn/registry.reg.
  static CRegistryFile FromEnvironment();
  // The machine's registry, where installed packages register their
  // classes: KV_SYSTEM_REGISTRY, else /etc/Tarn/registry.reg.
  static CRegistryFile System();

  const std::filesystem::path& Path() const { return m_path; }

  // The document as it is now; an empty one when there is no file. Reading
  // takes no lock: the file is only ever replaced whole by a rename.
  LONG Load(CRegDocument* pDoc) const;

  // A change: returns ERROR_SUCCESS and sets *pbChanged when the document
  // should be written back, or an error code that ends the update.
  using ChangeFn = std::function<LONG(CRegDocument& doc, bool* pbChanged)>;
  // Runs the change on the current document under the file's exclusive lock
  // and writes the result back before the lock is released.
  LONG Update(const ChangeFn& change) const;

 private:
  // The file that is replaced: the target when the path is a symbolic link.
  std::filesystem::path Target() const;
  LONG WriteAtomically(const std::filesystem::path& target, const std::string& text) const;
  void WarnOnce(const std::string& fileKey, std::size_t lineNumber, std::string_view line,
                std::string_view why) const;

  std::filesystem::path m_path;
};
