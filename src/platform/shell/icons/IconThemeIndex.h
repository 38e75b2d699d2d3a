// An installed icon theme: its name, the themes it inherits from and its
// sub-directories in the order of its index.theme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/shell/icons/IconDirectory.h"

class CIconThemeIndex {
 public:
  // The theme strName whose index.theme is the first found below baseDirs;
  // none when no base directory has one or it has no "Icon Theme" group.
  static std::optional<CIconThemeIndex> Find(const std::string& strName,
                                             const std::vector<std::string>& baseDirs);

  const std::string& Name() const { return m_strName; }
  const std::vector<std::string>& Inherits() const { return m_inherits; }
  const std::vector<CIconDirectory>& Directories() const { return m_directories; }

 private:
  CIconThemeIndex() = default;

  std::string m_strName;
  std::vector<std::string> m_inherits;
  std::vector<CIconDirectory> m_directories;
};
