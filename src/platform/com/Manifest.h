// CManifest: the classes an assembly manifest (and the assemblies it depends
// on) serves side by side, each with the library that serves it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/com/Guid.h"

class CManifest {
 public:
  // Null when the file cannot be read or holds no <assembly>.
  static std::optional<CManifest> Load(const std::filesystem::path& file);

  // The library serving rclsid (absolute when the manifest's path is), or
  // empty.
  std::string ServerOf(REFCLSID rclsid) const;

  // "KVThumbnailIconsGen.dll" is the library libKVThumbnailIconsGen.so; a
  // name without ".dll" names a file as it stands.
  static std::string LibraryFileName(const std::string& fileName);

 private:
  struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
  };

  // Reads file and the assemblies it depends on (each once).
  bool Read(const std::filesystem::path& file, std::set<std::filesystem::path>& seen, int depth);

  std::map<GUID, std::string, GuidLess> m_servers;
};
