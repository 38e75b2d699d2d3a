// Where the icon themes, shared-mime-info's tables and the desktop settings
// are looked for, taken from the XDG base directory variables of the process.
#pragma once

#include <string>
#include <vector>

struct SIconSearchPaths {
  std::string strHome;                   // $HOME, empty when unset
  std::string strDataHome;               // $XDG_DATA_HOME, else ~/.local/share
  std::vector<std::string> dataDirs;     // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
  std::string strConfigHome;             // $XDG_CONFIG_HOME, else ~/.config
  std::vector<std::string> configDirs;   // $XDG_CONFIG_DIRS, else /etc/xdg
  std::string strThemeOverride;          // $KV_ICON_THEME, empty when unset
  std::string strPixmapsDir = "/usr/share/pixmaps";  // unthemed icons

  // The values of the process's environment now. Relative paths are ignored,
  // as the base directory rules say.
  static SIconSearchPaths FromEnvironment();

  // The data directories in order of precedence: the data home first.
  std::vector<std::string> DataDirsByPrecedence() const;
  // The base directories of the icon themes: ~/.icons, then "icons" below
  // each data directory in order of precedence.
  std::vector<std::string> IconBaseDirs() const;
  // The configuration directories in order of precedence: the config home first.
  std::vector<std::string> ConfigDirsByPrecedence() const;

  bool operator==(const SIconSearchPaths&) const = default;
};
