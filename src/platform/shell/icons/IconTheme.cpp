/*
 * Builds the chain of installed icon themes for one set of search paths and resolves icon names to
 * files in it. The constructor picks a theme name, follows its Inherits depth first and appends
 * hicolor. FindIcon walks the names, then the chain's themes, then each theme's directories, and
 * reaches the disk only through ExistingFile. ExistingFile keeps every directory listing it reads,
 * under a mutex, so each directory is read once per instance. ForProcess hands one shared instance
 * to all callers and builds a new one when the environment's paths differ.
 */
#include "platform/shell/icons/IconTheme.h"

#include <dirent.h>

#include <climits>
#include <utility>

#include "platform/shell/icons/KeyFile.h"

namespace {

constexpr char kFallbackTheme[] = "hicolor";
constexpr char kDefaultTheme[] = "Adwaita";
// FindIcon passes over names with this ending, so symbolic icons are never returned.
constexpr char kSymbolicSuffix[] = "-symbolic";
// The formats the imaging layer reads; XPM icons are passed over.
constexpr const char* kExtensions[] = {".png", ".svg"};

bool IsSymbolic(const std::string& strName) {
  return std::string_view(strName).ends_with(kSymbolicSuffix);
}

// The names of the entries of a directory; empty when it cannot be read.
std::unordered_set<std::string> ListDirectory(const std::string& strDir) {
  std::unordered_set<std::string> names;
  // The deleter is closedir, so the handle is closed on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> pDir(opendir(strDir.c_str()), closedir);
  if (!pDir) return names;
  while (const dirent* pEntry = readdir(pDir.get())) names.emplace(pEntry->d_name);
  return names;
}

// gtk-icon-theme-name of the GTK settings below a configuration directory.
std::string ThemeNameFromSettings(const std::string& strConfigDir) {
  CKeyFile settings;
  // A missing or unreadable settings.ini gives an empty name, which SelectedThemeName skips.
  if (FAILED(settings.Load(strConfigDir + "/gtk-3.0/settings.ini"))) return {};
  return settings.String("Settings", "gtk-icon-theme-name").value_or("");
}

}  // namespace

CIconTheme::CIconTheme(SIconSearchPaths paths)
    : m_paths(std::move(paths)), m_baseDirs(m_paths.IconBaseDirs()) {
  // Seeding visited with hicolor keeps the Inherits walk from adding it midway, even when a theme
  // names it as a parent; it is appended once, below, so it is always last.
  std::unordered_set<std::string> visited{kFallbackTheme};
  // When no candidate is installed the name is empty and Find rejects it, so the chain holds
  // hicolor alone, or nothing.
  AddWithParents(SelectedThemeName(m_paths, m_baseDirs), visited);
  // Without hicolor the chain can be empty; FindIcon then looks only among the unthemed icons.
  if (auto hicolor = CIconThemeIndex::Find(kFallbackTheme, m_baseDirs)) {
    m_chain.push_back(std::move(*hicolor));
  }
}

std::shared_ptr<const CIconTheme> CIconTheme::ForProcess() {
  static std::mutex lock;
  static std::shared_ptr<const CIconTheme> pTheme;
  // The environment is read before the lock is taken, so the lock guards only the comparison and
  // the swap; callers holding the old pointer keep a valid theme.
  SIconSearchPaths paths = SIconSearchPaths::FromEnvironment();
  const std::lock_guard<std::mutex> guard(lock);
  // Only the paths are compared, so a changed settings.ini is not noticed until a variable
  // changes.
  if (!pTheme || pTheme->Paths() != paths) pTheme = std::make_shared<const CIconTheme>(std::move(paths));
  return pTheme;
}

std::string CIconTheme::SelectedThemeName(const SIconSearchPaths& paths,
                                          const std::vector<std::string>& baseDirs) {
  // An unset override or a missing setting adds an empty name, skipped below. For example,
  // override "Foo" not installed and settings naming an installed "Papirus" gives "Papirus".
  std::vector<std::string> candidates{paths.strThemeOverride};
  for (const std::string& strDir : paths.ConfigDirsByPrecedence()) {
    candidates.push_back(ThemeNameFromSettings(strDir));
  }
  candidates.emplace_back(kDefaultTheme);
  for (const std::string& strName : candidates) {
    if (!strName.empty() && CIconThemeIndex::Find(strName, baseDirs)) return strName;
  }
  // Empty when even the default theme is not installed.
  return {};
}

void CIconTheme::AddWithParents(const std::string& strName,
                                std::unordered_set<std::string>& visited) {
  // Each name is handled once, which ends cycles: if A inherits B and B inherits A, the walk
  // returns at A.
  if (!visited.insert(strName).second) return;
  std::optional<CIconThemeIndex> theme = CIconThemeIndex::Find(strName, m_baseDirs);
  if (!theme) return;
  // Copied before *theme is moved into the chain.
  const std::vector<std::string> parents = theme->Inherits();
  m_chain.push_back(std::move(*theme));
  // Depth first: if A inherits B and C, and B inherits D, the chain is A, B, D, C, then hicolor.
  for (const std::string& strParent : parents) AddWithParents(strParent, visited);
}

std::vector<std::string> CIconTheme::ThemeNames() const {
  std::vector<std::string> names;
  for (const CIconThemeIndex& theme : m_chain) names.push_back(theme.Name());
  return names;
}

std::string CIconTheme::FindIcon(const std::vector<std::string>& names, int nSize) const {
  for (const std::string& strName : names) {
    // Names containing '/' are passed over, because names are joined into paths. All themes and
    // the pixmaps are tried for one name before the next name is tried.
    if (strName.empty() || IsSymbolic(strName) || strName.find('/') != std::string::npos) continue;
    for (const CIconThemeIndex& theme : m_chain) {
      std::string strFile = LookupIcon(theme, strName, nSize);
      if (!strFile.empty()) return strFile;
    }
    std::string strFile = LookupUnthemedIcon(strName);
    if (!strFile.empty()) return strFile;
  }
  return {};
}

std::string CIconTheme::LookupIcon(const CIconThemeIndex& theme, const std::string& strName,
                                   int nSize) const {
  // First pass: the first directory in index order that matches nSize and holds the file wins.
  for (const CIconDirectory& directory : theme.Directories()) {
    if (!directory.MatchesSize(nSize)) continue;
    std::string strFile = FileInDirectory(theme, directory, strName);
    if (!strFile.empty()) return strFile;
  }
  std::string strClosest;
  int nMinimalDistance = INT_MAX;
  // Second pass: the closest size. Because the test is strict, a tie keeps the earlier directory.
  // The distance is checked before the disk, so farther directories are never listed.
  for (const CIconDirectory& directory : theme.Directories()) {
    const int nDistance = directory.SizeDistance(nSize);
    if (nDistance >= nMinimalDistance) continue;
    std::string strFile = FileInDirectory(theme, directory, strName);
    if (strFile.empty()) continue;
    strClosest = std::move(strFile);
    nMinimalDistance = nDistance;
  }
  return strClosest;
}

std::string CIconTheme::FileInDirectory(const CIconThemeIndex& theme,
                                        const CIconDirectory& directory,
                                        const std::string& strName) const {
  // A theme's directory is looked for below every base directory in order. Because the extension
  // loop is inside, an SVG in an earlier base directory beats a PNG in a later one.
  for (const std::string& strBase : m_baseDirs) {
    const std::string strDir = strBase + "/" + theme.Name() + "/" + directory.Subdir();
    for (const char* pszExtension : kExtensions) {
      std::string strFile = ExistingFile(strDir, strName + pszExtension);
      if (!strFile.empty()) return strFile;
    }
  }
  return {};
}

std::string CIconTheme::LookupUnthemedIcon(const std::string& strName) const {
  for (const char* pszExtension : kExtensions) {
    std::string strFile = ExistingFile(m_paths.strPixmapsDir, strName + pszExtension);
    if (!strFile.empty()) return strFile;
  }
  return {};
}

std::string CIconTheme::ExistingFile(const std::string& strDir, const std::string& strFile) const {
  // The lock is held while a directory is read, so concurrent first lookups read it once. All
  // lookups of this instance wait on one another.
  const std::lock_guard<std::mutex> guard(m_listingsLock);
  auto it = m_listings.find(strDir);
  // An unreadable directory is stored as an empty listing. Files added later are not seen for the
  // life of this instance.
  if (it == m_listings.end()) it = m_listings.emplace(strDir, ListDirectory(strDir)).first;
  return it->second.contains(strFile) ? strDir + "/" + strFile : std::string();
}
