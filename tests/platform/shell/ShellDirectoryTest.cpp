// Creating folders with their missing parents.
#include "platform/shell/ShellDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test runs in its own new folder under the system temporary folder, which is removed
// afterwards.
class ShellDirectory : public testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = (fs::temp_directory_path() / "kvshellXXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_root = strTemplate;
  }
  void TearDown() override { fs::remove_all(m_root); }

  // The wide form of a path, which is what SHCreateDirectoryExW takes.
  std::wstring Wide(const fs::path& path) const { return path.wstring(); }

  fs::path m_root;
};

TEST_F(ShellDirectory, CreatesEveryMissingFolderThenReportsThatItExists) {
  const fs::path folder = m_root / "Tarn" / ".thumbnails" / "small";
  // One call creates all three missing levels.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, Wide(folder).c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder));
  // A folder that already exists is reported with its own code, not as success.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, Wide(folder).c_str(), nullptr), ERROR_ALREADY_EXISTS);
  // A trailing separator and doubled separators name the same folders.
  const std::wstring strTrailing = Wide(m_root) + L"//Tarn/.thumbnails/large/";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, strTrailing.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(m_root / "Tarn" / ".thumbnails" / "large"));
}

TEST_F(ShellDirectory, NonAsciiNamesAreWrittenAsUtf8) {
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (Wide(m_root) + L"/Caf\u00E9").c_str(), nullptr), ERROR_SUCCESS);
  // The wide name appears on disk under its UTF-8 bytes.
  EXPECT_TRUE(fs::is_directory(m_root / "Caf\xC3\xA9"));
}

TEST_F(ShellDirectory, AFileInTheWay) {
  std::ofstream(m_root / "file") << "x";
  // A file at the path also counts as existing; a path running through a file is reported as not
  // found.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, Wide(m_root / "file").c_str(), nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, Wide(m_root / "file" / "sub").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
}

TEST_F(ShellDirectory, RelativeOrEmptyPathsAreBad) {
  // Relative, empty and null paths are all refused with the same code.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative/folder", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, nullptr, nullptr), ERROR_BAD_PATHNAME);
}

TEST_F(ShellDirectory, SystemErrorsComeBackAsWin32Codes) {
  // A single name component longer than the file system allows comes back as
  // ERROR_FILENAME_EXCED_RANGE.
  const fs::path tooLong = m_root / std::string(300, 'a') / "b";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, Wide(tooLong).c_str(), nullptr), ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace
