// A desktop of the tests' own for the shell's tests: a thumbnailer for text
// files that draws a red square of the size it is asked for, and an icon
// theme whose text icons are blue. The environment points at them before
// anything reads the MIME database, the thumbnailers or the icon theme; the
// system's MIME database and thumbnailers stay visible behind them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CShellTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    namespace fs = std::filesystem;
    Root() = fs::temp_directory_path() / ("kv-shell-" + std::to_string(::getpid()));
    const fs::path data = Root() / "data";
    fs::create_directories(data / "thumbnailers");
    const fs::path theme = data / "icons" / "kvtest" / "scalable";
    fs::create_directories(theme);
    std::ofstream(Thumbnailer()) << "#!/bin/sh\nexec convert -size \"${1}x${1}\" xc:red \"png:$2\"\n";
    fs::permissions(Thumbnailer(), fs::perms::owner_all);
    std::ofstream(data / "thumbnailers" / "kvtest.thumbnailer")
        << "[Thumbnailer Entry]\nTryExec=" << Thumbnailer().string() << "\nExec=" << Thumbnailer().string()
        << " %s %o\nMimeType=text/plain;\n";
    std::ofstream(data / "icons" / "kvtest" / "index.theme")
        << "[Icon Theme]\nName=kvtest\nDirectories=scalable\n\n[scalable]\nSize=128\nMinSize=8\nMaxSize=512\n"
           "Type=Scalable\nContext=MimeTypes\n";
    for (const char* name : {"text-plain.png", "text-x-generic.png"}) {
      ASSERT_EQ(0, std::system(("convert -size 128x128 xc:blue png:" + (theme / name).string()).c_str()));
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    setenv("KV_ICON_THEME", "kvtest", 1);
    std::ofstream(Root() / "notes.txt") << "Shopping list\n- bread\n";
  }
  void TearDown() override { std::filesystem::remove_all(Root()); }

  static std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
  }
  static std::filesystem::path Thumbnailer() { return Root() / "kvtest-thumbnailer"; }
  // A text file, which the test thumbnailer draws.
  static std::filesystem::path Notes() { return Root() / "notes.txt"; }
};
