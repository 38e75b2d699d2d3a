// A temporary folder with a registry file of the tests' own. The logger reads
// the registry once, on its first log call, so tests name their registry
// before main (see UseOwnRegistry).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTempFolder {
 public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvlogger-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~CTempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  std::string Path(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// Writes a registry file; valueLine is the line under the logger's key
// ("\"LogFile\"=\"/tmp/x.log\""), or empty for a registry without the key.
inline void WriteRegistry(const std::string& registryPath, const std::string& valueLine) {
  std::ofstream file(registryPath, std::ios::trunc);
  file << "Windows Registry Editor Version 5.00\n\n";
  if (!valueLine.empty()) file << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger]\n" << valueLine << "\n";
}

// Points KV_REGISTRY at a registry of the test's own, made in folder.
inline bool UseOwnRegistry(const CTempFolder& folder, const std::string& valueLine) {
  const std::string path = folder.Path("registry.reg");
  WriteRegistry(path, valueLine);
  return ::setenv("KV_REGISTRY", path.c_str(), 1) == 0;
}
