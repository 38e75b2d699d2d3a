// What the thumbnail store's tests share: a private data folder per test
// (XDG_DATA_HOME), files with chosen times and sizes, and test pictures made
// by a real encoder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/Stream.h"
#include "platform/system/TextConversion.h"

namespace StoreTest {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed with the object.
class CTempFolder {
 public:
  explicit CTempFolder(const std::string& strName) {
    std::string strTemplate = (fs::temp_directory_path() / (strName + "-XXXXXX")).string();
    m_path = mkdtemp(strTemplate.data());
  }
  ~CTempFolder() {
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const fs::path& Path() const { return m_path; }
  std::wstring Wide() const { return WideFromUtf8(m_path.string()); }

 private:
  fs::path m_path;
};

// Points XDG_DATA_HOME at a fresh folder for the life of the object, so that
// the stores of a test live there.
class CDataHome {
 public:
  CDataHome() : m_folder("store-data") { setenv("XDG_DATA_HOME", m_folder.Path().c_str(), 1); }
  ~CDataHome() { unsetenv("XDG_DATA_HOME"); }

  const fs::path& Path() const { return m_folder.Path(); }
  fs::path SharedRoot() const { return Path() / "Tarn" / ".thumbnails"; }
  fs::path PrivateRoot(const std::string& strSoftware) const { return Path() / "Tarn" / strSoftware / ".thumblocal"; }

 private:
  CTempFolder m_folder;
};

inline void WriteFile(const fs::path& path, const std::string& strContent) {
  std::ofstream(path, std::ios::binary) << strContent;
}

inline std::vector<unsigned char> ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A file of cbSize bytes that takes no room on disk.
inline void MakeSparseFile(const fs::path& path, long long cbSize) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (ftruncate(fd, cbSize) != 0) { /* the size check of the test tells */ }
    close(fd);
  }
}

// Sets the last-write time to now + offset (the access time too).
inline void SetModified(const fs::path& path, std::chrono::nanoseconds offset) {
  const auto now = std::chrono::system_clock::now() + offset;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  const timespec times[2] = {t, t};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::chrono::sys_time<std::chrono::nanoseconds> Modified(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

// A JPEG made by ImageMagick; empty when it cannot be made.
inline std::vector<unsigned char> MakeJpeg(const fs::path& folder, const std::string& strGeometry) {
  const fs::path path = folder / ("picture-" + strGeometry + ".jpg");
  const std::string strCommand = "convert -size " + strGeometry + " gradient:red-blue '" + path.string() + "'";
  if (std::system(strCommand.c_str()) != 0) return {};
  return ReadFile(path);
}

// A 320 x 240 JPEG, made once per test program.
inline const std::vector<unsigned char>& TestJpeg() {
  static const std::vector<unsigned char> jpeg = [] {
    CTempFolder folder("store-fixtures");
    return MakeJpeg(folder.Path(), "320x240");
  }();
  return jpeg;
}

inline bool IsJpeg(const std::vector<unsigned char>& bytes) {
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
         bytes[bytes.size() - 1] == 0xD9;
}

// What a stream holds from its current position (up to 1 MiB).
inline std::vector<unsigned char> StreamBytes(IStream* pStream) {
  std::vector<unsigned char> bytes(1 << 20);
  ULONG cbRead = 0;
  pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead);
  bytes.resize(cbRead);
  return bytes;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace StoreTest
