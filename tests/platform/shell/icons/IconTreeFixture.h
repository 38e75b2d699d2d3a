// A desktop of the tests' own below a temporary folder: home, XDG data and
// config directories, set in the environment before each test, with helpers
// to write icon themes, icons and shared-mime-info tables into them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class CIconTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/kv-icons-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_root = szTemplate;
    for (const char* pszDir : {"home", "data-home", "data", "config-home", "config"}) {
      std::filesystem::create_directories(m_root / pszDir);
    }
    setenv("HOME", Path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", Path("data-home").c_str(), 1);
    setenv("XDG_DATA_DIRS", Path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("config-home").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", Path("config").c_str(), 1);
    unsetenv("KV_ICON_THEME");
  }

  void TearDown() override { std::filesystem::remove_all(m_root); }

  std::string Path(const std::string& strRelative) const { return (m_root / strRelative).string(); }

  // Writes strText to the file at strRelative below the root, making its folders.
  void Write(const std::string& strRelative, const std::string& strText) const {
    const std::filesystem::path file = m_root / strRelative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << strText;
  }

  // An icon file: only paths are looked at, so a few bytes do.
  void Icon(const std::string& strRelative) const { Write(strRelative, "icon"); }

 private:
  std::filesystem::path m_root;
};
