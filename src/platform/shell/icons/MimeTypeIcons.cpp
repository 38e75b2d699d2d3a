/*
 * Reads shared-mime-info's icons, generic-icons and aliases tables from each data directory into
 * three maps. It turns a MIME type into the ordered list of icon names that the icon theme tries.
 * The directories are read in order of precedence, and emplace keeps the first entry of a key, so
 * earlier directories win. ForProcess shares one instance and builds a new one when the data
 * directories from the environment change. Edited table files are not noticed.
 */
#include "platform/shell/icons/MimeTypeIcons.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include "platform/shell/icons/IconSearchPaths.h"

namespace {

constexpr char kTextGenericIcon[] = "text-x-generic";
constexpr char kAnyFileIcon[] = "application-x-generic";

// Adds the "key<separator>value" lines of a file to table, keeping entries
// that are there already. Comments start with "#".
void ReadTable(const std::string& strPath, char chSeparator, std::unordered_map<std::string, std::string>& table) {
  // A missing file leaves the stream failed, so the loop does not run and the table is unchanged.
  std::ifstream file(strPath);
  for (std::string strLine; std::getline(file, strLine);) {
    if (strLine.empty() || strLine[0] == '#') continue;
    const std::size_t nSeparator = strLine.find(chSeparator);
    // The line is split at the first separator only. A line with no separator or an empty key is
    // skipped. The value keeps everything after the separator.
    if (nSeparator == std::string::npos || nSeparator == 0) continue;
    std::string strValue = strLine.substr(nSeparator + 1);
    if (strValue.empty()) continue;
    // emplace leaves an existing key alone; this is what makes earlier directories win.
    table.emplace(strLine.substr(0, nSeparator), std::move(strValue));
  }
}

std::string Lowercase(std::string str) {
  std::transform(str.begin(), str.end(), str.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return str;
}

void AddOnce(std::vector<std::string>& names, std::string strName) {
  // A linear search, over at most four names.
  if (std::find(names.begin(), names.end(), strName) == names.end()) names.push_back(std::move(strName));
}

}  // namespace

CMimeTypeIcons::CMimeTypeIcons(const std::vector<std::string>& dataDirs) : m_dataDirs(dataDirs) {
  for (const std::string& strDir : dataDirs) {
    // In the aliases table the alias and the canonical type are separated by a space, not a colon.
    ReadTable(strDir + "/mime/icons", ':', m_icons);
    ReadTable(strDir + "/mime/generic-icons", ':', m_genericIcons);
    ReadTable(strDir + "/mime/aliases", ' ', m_aliases);
  }
}

std::shared_ptr<const CMimeTypeIcons> CMimeTypeIcons::ForProcess() {
  static std::mutex lock;
  static std::shared_ptr<const CMimeTypeIcons> pIcons;
  const std::vector<std::string> dataDirs = SIconSearchPaths::FromEnvironment().DataDirsByPrecedence();
  const std::lock_guard<std::mutex> guard(lock);
  if (!pIcons || pIcons->m_dataDirs != dataDirs) pIcons = std::make_shared<const CMimeTypeIcons>(dataDirs);
  return pIcons;
}

std::string CMimeTypeIcons::Unalias(const std::string& strMimeType) const {
  std::string strType = Lowercase(strMimeType);
  const auto it = m_aliases.find(strType);
  return it == m_aliases.end() ? strType : it->second;
}

std::vector<std::string> CMimeTypeIcons::IconNames(const std::string& strMimeType) const {
  std::vector<std::string> names;
  const std::string strType = Unalias(strMimeType);
  const std::size_t nSlash = strType.find('/');
  // The type needs a non-empty media part and a non-empty subtype. "text", "text/" or "/plain"
  // give only application-x-generic.
  if (nSlash != std::string::npos && nSlash > 0 && nSlash + 1 < strType.size()) {
    const std::string strMedia = strType.substr(0, nSlash);
    const auto itIcon = m_icons.find(strType);
    if (itIcon != m_icons.end()) {
      AddOnce(names, itIcon->second);
    } else {
      // For example, "text/plain" with no table entries gives "text-plain", then "text-x-generic".
      // The text rule adds nothing new, and "application-x-generic" comes last.
      AddOnce(names, strMedia + "-" + strType.substr(nSlash + 1));
    }
    const auto itGeneric = m_genericIcons.find(strType);
    AddOnce(names, itGeneric != m_genericIcons.end() ? itGeneric->second : strMedia + "-x-generic");
    if (strMedia == "text") AddOnce(names, kTextGenericIcon);
  }
  AddOnce(names, kAnyFileIcon);
  return names;
}
