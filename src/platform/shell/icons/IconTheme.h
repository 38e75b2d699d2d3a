// The icon theme of the desktop with the themes it inherits from, and the
// lookup of an icon file in it at a wanted size, by freedesktop.org's icon
// theme rules (index.theme, directory sizes, Inherits, hicolor last).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/shell/icons/IconSearchPaths.h"
#include "platform/shell/icons/IconThemeIndex.h"

class CIconTheme {
 public:
  // The theme is the first installed of: $KV_ICON_THEME, gtk-icon-theme-name
  // of gtk-3.0/settings.ini in the config home and then each config dir,
  // "Adwaita". Its Inherits chain follows depth first, each theme once;
  // "hicolor" comes last.
  explicit CIconTheme(SIconSearchPaths paths);

  // The theme of this process, read once for the environment it has at its
  // first use (and read anew should the XDG variables change later).
  static std::shared_ptr<const CIconTheme> ForProcess();

  const SIconSearchPaths& Paths() const { return m_paths; }
  // The names of the themes looked in, in order.
  std::vector<std::string> ThemeNames() const;

  // The full path of the first of names found, at nSize pixels: each name is
  // looked for in every theme of the chain (an exact size before the closest
  // one, per theme) and then among the unthemed icons, before the next name.
  // PNG before SVG; symbolic icons are never taken. Empty when none is found.
  std::string FindIcon(const std::vector<std::string>& names, int nSize) const;

 private:
  static std::string SelectedThemeName(const SIconSearchPaths& paths,
                                       const std::vector<std::string>& baseDirs);
  void AddWithParents(const std::string& strName, std::unordered_set<std::string>& visited);

  std::string LookupIcon(const CIconThemeIndex& theme, const std::string& strName, int nSize) const;
  std::string FileInDirectory(const CIconThemeIndex& theme, const CIconDirectory& directory,
                              const std::string& strName) const;
  std::string LookupUnthemedIcon(const std::string& strName) const;
  // The file strDir/strFile when it is there, else empty.
  std::string ExistingFile(const std::string& strDir, const std::string& strFile) const;

  SIconSearchPaths m_paths;
  std::vector<std::string> m_baseDirs;
  std::vector<CIconThemeIndex> m_chain;

  // The file names of every directory listed so far.
  mutable std::mutex m_listingsLock;
  mutable std::unordered_map<std::string, std::unordered_set<std::string>> m_listings;
};
