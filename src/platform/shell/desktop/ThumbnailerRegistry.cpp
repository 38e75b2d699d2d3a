/*
 * Collects the desktop's thumbnailer descriptions and picks one per MIME type. The constructor
 * walks the folders in the given order and lists each folder's .thumbnailer files sorted by name.
 * It parses each file with GLib's key-file reader into an SThumbnailerEntry, and the first file of
 * a name claims that name even when it turns out unusable. The resulting m_entries keeps folder
 * order, then name order, and Find relies on that order to break ties. Malformed files are
 * reported through one process-wide log-once set that all registries share.
 */
#include "platform/shell/desktop/ThumbnailerRegistry.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/shell/desktop/ContentTypeGuess.h"
#include "platform/shell/glib/GLibHolders.h"
#include "platform/system/TextConversion.h"

namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityWarning;

constexpr LPCWSTR kCategory = L"KVThumbnailStore";
constexpr const char* kGroup = "Thumbnailer Entry";
constexpr std::string_view kSuffix = ".thumbnailer";

// HOME wins when set and non-empty; otherwise the password database is asked for the real user's
// folder. An empty result means neither gave one, and the caller then drops the ~/.local/share
// entry.
std::string HomeFolder() {
  if (const char* psz = std::getenv("HOME"); psz && *psz) return psz;
  struct passwd pw {};
  struct passwd* pResult = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof(buffer), &pResult) == 0 && pResult && pw.pw_dir) return pw.pw_dir;
  return {};
}

// The base directories of a colon-separated list that are absolute.
void AppendAbsolute(std::string_view list, std::vector<std::string>& out) {
  // Splits at every colon: for "/a::b:/c" the entries are "/a", "", "b" and "/c", and only "/a"
  // and "/c" are kept. The break on the last entry is what ends a list that has no trailing colon.
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

std::vector<std::string> ThumbnailerFilesOf(const std::string& strFolder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(strFolder.c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* pEntry = ::readdir(dir.get())) {
    const std::string_view name = pEntry->d_name;
    // The size test rejects a bare ".thumbnailer" and the dot test rejects hidden files. Sorting
    // gives a stable order whatever order readdir returns.
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix) && name.front() != '.') names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A malformed file is named once per process, however often it is read.
void LogMalformedOnce(const std::string& strFile, const char* pszWhy) {
  // Keyed by full path, so the same file name in two folders is logged once for each path. The
  // mutex lets registries be built on several threads, and the lock is released before logging.
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!logged.insert(strFile).second) return;
  }
  Log(LogSeverityWarning, kCategory, L"Thumbnailer file %ls is skipped: %ls", WideFromUtf8(strFile).c_str(),
      WideFromUtf8(pszWhy).c_str());
}

std::string StringKey(GKeyFile* pKeyFile, const char* pszKey) {
  // A missing group or key yields an empty text, which ReadEntry treats like an absent value.
  KVGLib::CharPtr value(g_key_file_get_string(pKeyFile, kGroup, pszKey, nullptr));
  return value ? std::string(value.get()) : std::string();
}

bool IsProgramFound(const std::string& strTryExec) {
  return KVGLib::CharPtr(g_find_program_in_path(strTryExec.c_str())) != nullptr;
}

// The file's entry; none when it is malformed or its TryExec is missing.
std::optional<SThumbnailerEntry> ReadEntry(const std::string& strFile, const std::string& strName) {
  KVGLib::KeyFilePtr keyFile(g_key_file_new());
  GError* pRawError = nullptr;
  // A file that cannot be read or parsed yields no entry, and GLib's message goes into the log
  // line.
  if (!g_key_file_load_from_file(keyFile.get(), strFile.c_str(), G_KEY_FILE_NONE, &pRawError)) {
    KVGLib::ErrorPtr error(pRawError);
    LogMalformedOnce(strFile, KVGLib::MessageOf(error.get()));
    return std::nullopt;
  }
  SThumbnailerEntry entry{strFile, strName, StringKey(keyFile.get(), "Exec"), {}};
  gsize count = 0;
  KVGLib::StrvPtr types(g_key_file_get_string_list(keyFile.get(), kGroup, "MimeType", &count, nullptr));
  // Empty list items, as a trailing semicolon leaves, are dropped so they cannot match an empty
  // type.
  for (gsize i = 0; types && i < count; ++i)
    if (*types.get()[i]) entry.mimeTypes.emplace_back(types.get()[i]);
  if (entry.strExec.empty() || entry.mimeTypes.empty()) {
    LogMalformedOnce(strFile, "no [Thumbnailer Entry] with Exec and MimeType");
    return std::nullopt;
  }
  const std::string strTryExec = StringKey(keyFile.get(), "TryExec");
  // An unavailable TryExec program skips the file silently, unlike the malformed cases above.
  if (!strTryExec.empty() && !IsProgramFound(strTryExec)) return std::nullopt;
  return entry;
}

bool NamesTypeItself(const SThumbnailerEntry& entry, const std::string& strMimeType) {
  return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(), [&](const std::string& type) {
    // MIME type names compare case-insensitively in ASCII.
    return g_ascii_strcasecmp(type.c_str(), strMimeType.c_str()) == 0;
  });
}

bool NamesSupertype(const SThumbnailerEntry& entry, const std::string& strMimeType) {
  return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(),
                     [&](const std::string& type) { return CContentTypeGuess::IsA(strMimeType, type); });
}

}  // namespace

std::vector<std::string> CThumbnailerRegistry::FoldersFromEnvironment() {
  std::vector<std::string> bases;
  const char* pszDataHome = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls back to the home folder.
  if (pszDataHome && *pszDataHome == '/') {
    bases.emplace_back(pszDataHome);
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    bases.push_back(home + "/.local/share");
  }
  const char* pszDataDirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS takes the default, while a set one with only relative entries
  // adds nothing.
  AppendAbsolute(pszDataDirs && *pszDataDirs ? pszDataDirs : "/usr/local/share:/usr/share", bases);
  // For example, "/usr/share" becomes "/usr/share/thumbnailers".
  for (std::string& base : bases) base += "/thumbnailers";
  return bases;
}

CThumbnailerRegistry::CThumbnailerRegistry() : CThumbnailerRegistry(FoldersFromEnvironment()) {}

CThumbnailerRegistry::CThumbnailerRegistry(const std::vector<std::string>& folders) {
  std::set<std::string> seen;
  for (const std::string& strFolder : folders) {
    for (const std::string& strName : ThumbnailerFilesOf(strFolder)) {
      // The name is marked seen before the file is read, so a broken or TryExec-less file still
      // hides later files of that name.
      if (!seen.insert(strName).second) continue;
      if (auto entry = ReadEntry(strFolder + "/" + strName, strName)) m_entries.push_back(std::move(*entry));
    }
  }
}

const SThumbnailerEntry* CThumbnailerRegistry::Find(const std::string& strMimeType) const {
  // An empty type matches nothing. Returned pointers point into m_entries and stay valid as long
  // as the registry lives.
  if (strMimeType.empty()) return nullptr;
  // Two full passes, so an exact name in any entry beats a supertype match in an earlier one.
  for (const SThumbnailerEntry& entry : m_entries)
    if (NamesTypeItself(entry, strMimeType)) return &entry;
  for (const SThumbnailerEntry& entry : m_entries)
    if (NamesSupertype(entry, strMimeType)) return &entry;
  return nullptr;
}
