/*
 * Reads one theme's index.theme from the first base directory that has a readable one. It keeps
 * the theme's name, its Inherits list and the sub-directories that CIconDirectory accepts, in the
 * order CIconTheme searches them.
 */
#include "platform/shell/icons/IconThemeIndex.h"

#include "platform/shell/icons/KeyFile.h"

namespace {

constexpr char kThemeGroup[] = "Icon Theme";

}  // namespace

std::optional<CIconThemeIndex> CIconThemeIndex::Find(const std::string& strName,
                                                     const std::vector<std::string>& baseDirs) {
  // An empty name, or one containing '/', would not name a single theme folder.
  if (strName.empty() || strName.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& strBase : baseDirs) {
    CKeyFile index;
    if (FAILED(index.Load(strBase + "/" + strName + "/index.theme"))) continue;
    // The first readable index.theme decides: without the group the theme is none, and later base
    // directories are not tried.
    if (!index.HasGroup(kThemeGroup)) return std::nullopt;
    CIconThemeIndex theme;
    theme.m_strName = strName;
    theme.m_inherits = index.List(kThemeGroup, "Inherits");
    // Directories at scale 1 and the high-resolution ones listed apart.
    for (const char* pszKey : {"Directories", "ScaledDirectories"}) {
      for (const std::string& strSubdir : index.List(kThemeGroup, pszKey)) {
        if (auto directory = CIconDirectory::FromIndex(index, strSubdir)) {
          theme.m_directories.push_back(std::move(*directory));
        }
      }
    }
    return theme;
  }
  return std::nullopt;
}
