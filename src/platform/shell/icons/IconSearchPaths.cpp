/*
 * Gathers the XDG directories that icon lookup searches, from the environment with the standard
 * defaults. FromEnvironment fills the SIconSearchPaths fields once. The other methods only combine
 * stored fields, putting the per-user directory before the system list. An unusable HOME leaves
 * the home-based entries empty, and Prepend then leaves them out.
 */
#include "platform/shell/icons/IconSearchPaths.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr char kDefaultDataDirs[] = "/usr/local/share:/usr/share";
constexpr char kDefaultConfigDirs[] = "/etc/xdg";

std::string Environment(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  // Unset and empty variables read the same, as an empty text.
  return pszValue ? pszValue : "";
}

bool IsAbsolute(const std::string& strPath) { return !strPath.empty() && strPath[0] == '/'; }

// An absolute directory from the environment, else the home folder with
// pszBelowHome appended (empty when there is no home either).
std::string DirectoryOrBelowHome(const char* pszName, const std::string& strHome,
                                 const char* pszBelowHome) {
  std::string strValue = Environment(pszName);
  // A relative value is ignored rather than resolved against the working directory.
  if (IsAbsolute(strValue)) return strValue;
  return strHome.empty() ? std::string() : strHome + pszBelowHome;
}

// The absolute entries of a colon-separated list; the default list when the
// variable is unset or names none.
std::vector<std::string> DirectoryList(const char* pszName, const char* pszDefault) {
  std::vector<std::string> dirs;
  // The variable's list is tried first, and the default only when it yielded no absolute entry;
  // for example, XDG_DATA_DIRS="share:opt" gives /usr/local/share and /usr/share.
  for (const std::string& strList : {Environment(pszName), std::string(pszDefault)}) {
    std::istringstream stream(strList);
    for (std::string strDir; std::getline(stream, strDir, ':');) {
      if (IsAbsolute(strDir)) dirs.push_back(strDir);
    }
    // Stopping here keeps the default out once the variable has supplied any entry.
    if (!dirs.empty()) break;
  }
  return dirs;
}

// strFirst (when set) followed by rest.
std::vector<std::string> Prepend(const std::string& strFirst, const std::vector<std::string>& rest) {
  std::vector<std::string> dirs;
  if (!strFirst.empty()) dirs.push_back(strFirst);
  dirs.insert(dirs.end(), rest.begin(), rest.end());
  return dirs;
}

}  // namespace

SIconSearchPaths SIconSearchPaths::FromEnvironment() {
  SIconSearchPaths paths;
  const std::string strHome = Environment("HOME");
  // A relative or empty HOME is dropped, so neither ~/.icons nor the home fallbacks below are
  // used.
  if (IsAbsolute(strHome)) paths.strHome = strHome;
  paths.strDataHome = DirectoryOrBelowHome("XDG_DATA_HOME", paths.strHome, "/.local/share");
  paths.dataDirs = DirectoryList("XDG_DATA_DIRS", kDefaultDataDirs);
  paths.strConfigHome = DirectoryOrBelowHome("XDG_CONFIG_HOME", paths.strHome, "/.config");
  paths.configDirs = DirectoryList("XDG_CONFIG_DIRS", kDefaultConfigDirs);
  // Kept as given, and empty when unset.
  paths.strThemeOverride = Environment("KV_ICON_THEME");
  return paths;
}

std::vector<std::string> SIconSearchPaths::DataDirsByPrecedence() const {
  return Prepend(strDataHome, dataDirs);
}

std::vector<std::string> SIconSearchPaths::IconBaseDirs() const {
  std::vector<std::string> dirs;
  // ~/.icons ranks ahead of every data directory's icons folder.
  if (!strHome.empty()) dirs.push_back(strHome + "/.icons");
  for (const std::string& strDir : DataDirsByPrecedence()) dirs.push_back(strDir + "/icons");
  return dirs;
}

std::vector<std::string> SIconSearchPaths::ConfigDirsByPrecedence() const {
  return Prepend(strConfigHome, configDirs);
}
