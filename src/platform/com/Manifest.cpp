/*
 * Reads an assembly manifest and those it depends on into one map from class ID to the server
 * library. Load starts Read at depth 0 with an empty set of visited files. Read maps each file
 * element's name to a shared object beside the manifest, records its comClass IDs, then follows
 * each dependency by name. The shared set stops cycles and repeats, and the depth limit bounds the
 * chain.
 */
#include "platform/com/Manifest.h"

#include <tinyxml.h>

#include <strings.h>

#include <cstring>

#include "platform/registry/RegText.h"

namespace {

// Dependencies deeper than this are not followed.
constexpr int kMaxDepth = 8;

std::filesystem::path DependencyManifest(const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  const std::filesystem::path beside = folder / (name + ".manifest");
  // For "Foo" the lookup tries folder/Foo.manifest, else returns folder/Foo/Foo.manifest
  // unchecked; Read then fails if that is absent.
  if (std::filesystem::is_regular_file(beside, error)) return beside;
  return folder / name / (name + ".manifest");
}

// An assembly name is a file name, never a path.
bool IsPlainName(const char* pszName) {
  // Rejects null, empty, any slash, "." and "..", so a joined name names an entry directly inside
  // the folder.
  return pszName && *pszName && !std::strchr(pszName, '/') && std::strcmp(pszName, ".") != 0 &&
         std::strcmp(pszName, "..") != 0;
}

}  // namespace

bool CManifest::GuidLess::operator()(const GUID& a, const GUID& b) const {
  // Raw byte order, the same as GUIDLess; it need not match the numeric order of the fields.
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

std::optional<CManifest> CManifest::Load(const std::filesystem::path& file) {
  CManifest manifest;
  std::set<std::filesystem::path> seen;
  // Only a failure of the top file gives nullopt; a failed dependency is skipped.
  if (!manifest.Read(file, seen, 0)) return std::nullopt;
  return manifest;
}

std::string CManifest::ServerOf(REFCLSID rclsid) const {
  auto it = m_servers.find(rclsid);
  return it == m_servers.end() ? std::string() : it->second;
}

std::string CManifest::LibraryFileName(const std::string& fileName) {
  constexpr std::size_t kSuffix = 4;  // ".dll"
  // "Server.DLL" becomes "libServer.so" (the suffix test ignores case); a name of just ".dll" or
  // without that suffix is kept as it is.
  if (fileName.size() <= kSuffix || strcasecmp(fileName.c_str() + fileName.size() - kSuffix, ".dll") != 0)
    return fileName;
  return "lib" + fileName.substr(0, fileName.size() - kSuffix) + ".so";
}

bool CManifest::Read(const std::filesystem::path& file, std::set<std::filesystem::path>& seen, int depth) {
  // The file is marked seen before it is read, so a file reached again returns false and a cycle
  // ends; depths 0 to 8 are read, 9 is not.
  if (depth > kMaxDepth || !seen.insert(file).second) return false;
  TiXmlDocument document;
  if (!document.LoadFile(file.c_str())) return false;
  const TiXmlElement* pAssembly = document.RootElement();
  if (!pAssembly || pAssembly->ValueStr() != "assembly") return false;
  const std::filesystem::path folder = file.parent_path();
  for (const TiXmlElement* pFile = pAssembly->FirstChildElement("file"); pFile;
       pFile = pFile->NextSiblingElement("file")) {
    const char* pszName = pFile->Attribute("name");
    if (!IsPlainName(pszName)) continue;
    const std::string library = (folder / LibraryFileName(pszName)).string();
    for (const TiXmlElement* pClass = pFile->FirstChildElement("comClass"); pClass;
         pClass = pClass->NextSiblingElement("comClass")) {
      const char* pszClsid = pClass->Attribute("clsid");
      const std::optional<std::wstring> clsidText = pszClsid ? RegText::FromUtf8(pszClsid) : std::nullopt;
      GUID clsid{};
      // emplace keeps the first library for a class, so a later duplicate, here or in a
      // dependency, does not replace it; text that is not a GUID is skipped.
      if (clsidText && GuidFromString(clsidText->c_str(), &clsid)) m_servers.emplace(clsid, library);
    }
  }
  for (const TiXmlElement* pDependency = pAssembly->FirstChildElement("dependency"); pDependency;
       pDependency = pDependency->NextSiblingElement("dependency")) {
    const TiXmlElement* pAssemblyRef = pDependency->FirstChildElement("dependentAssembly");
    const TiXmlElement* pIdentity = pAssemblyRef ? pAssemblyRef->FirstChildElement("assemblyIdentity") : nullptr;
    const char* pszName = pIdentity ? pIdentity->Attribute("name") : nullptr;
    // A dependency's classes go into the same map.
    if (IsPlainName(pszName)) Read(DependencyManifest(folder, pszName), seen, depth + 1);
  }
  return true;
}
