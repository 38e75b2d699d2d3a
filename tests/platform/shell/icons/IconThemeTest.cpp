// The theme chain of the desktop and the lookup of icon files in it.
#include "platform/shell/icons/IconTheme.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/shell/icons/IconTreeFixture.h"

namespace {

class CIconThemeTest : public CIconTreeFixture {
 protected:
  void SetUp() override {
    CIconTreeFixture::SetUp();
    // Main lists hicolor before Parent: hicolor must still come last.
    Write("data/icons/Main/index.theme",
          "[Icon Theme]\nName=Main\nInherits=hicolor,Parent\n"
          "Directories=16/apps,48/apps,scalable/apps,\nScaledDirectories=16@2/apps\n\n"
          "[16/apps]\nSize=16\nType=Fixed\n\n"
          "[48/apps]\nSize=48\nType=Threshold\nThreshold=4\n\n"
          "[scalable/apps]\nSize=64\nMinSize=64\nMaxSize=256\nType=Scalable\n\n"
          "[16@2/apps]\nSize=16\nScale=2\nType=Fixed\n");
    // Parent inherits Main back: a cycle. Grand inherits itself.
    Write("data/icons/Parent/index.theme",
          "[Icon Theme]\nInherits=Main,Grand\nDirectories=32/apps\n[32/apps]\nSize=32\n");
    Write("data/icons/Grand/index.theme",
          "[Icon Theme]\nInherits=Grand\nDirectories=32/apps\n[32/apps]\nSize=32\n");
    Write("data/icons/hicolor/index.theme",
          "[Icon Theme]\nDirectories=48/apps\n[48/apps]\nSize=48\nType=Fixed\n");
    for (const char* pszTheme : {"Adwaita", "Other"}) {
      Write(std::string("data/icons/") + pszTheme + "/index.theme",
            "[Icon Theme]\nDirectories=16/apps\n[16/apps]\nSize=16\nType=Fixed\n");
      Icon(std::string("data/icons/") + pszTheme + "/16/apps/exact.png");
    }
    for (const char* pszIcon :
         {"Main/16/apps/exact.png", "Main/16/apps/closest.png", "Main/16/apps/scalable.png",
          "Main/16/apps/xpmonly.xpm", "Main/48/apps/exact.png", "Main/48/apps/closest.png",
          "Main/scalable/apps/scalable.svg", "Main/scalable/apps/exact-symbolic.svg",
          "Main/scalable/apps/pngsvg.svg", "Main/scalable/apps/pngsvg.png",
          "Main/16@2/apps/hidpi.png", "Parent/32/apps/inherited.png", "Grand/32/apps/deep.png",
          "Grand/32/apps/everywhere.png", "hicolor/48/apps/everywhere.png",
          "hicolor/48/apps/hicolor-only.png"}) {
      Icon(std::string("data/icons/") + pszIcon);
    }
    // Icons of a theme may lie in any base directory, not only in the one of its index.
    Icon("data-home/icons/Main/16/apps/homeicon.png");
  }

  static std::vector<std::string> ThemeNames() { return CIconTheme::ForProcess()->ThemeNames(); }
};

TEST_F(CIconThemeTest, FindsTheFirstNameAtTheBestSize) {
  setenv("KV_ICON_THEME", "Main", 1);
  const struct SCase {
    std::vector<std::string> names;
    int nSize;
    const char* pszExpected;  // below the root; empty for none
  } cases[] = {
      {{"exact"}, 16, "data/icons/Main/16/apps/exact.png"},               // exact Fixed size
      {{"exact"}, 50, "data/icons/Main/48/apps/exact.png"},               // within the Threshold
      {{"closest"}, 24, "data/icons/Main/16/apps/closest.png"},           // closest below
      {{"closest"}, 40, "data/icons/Main/48/apps/closest.png"},           // closest above
      {{"exact"}, 1000, "data/icons/Main/48/apps/exact.png"},             // far beyond all
      {{"scalable"}, 200, "data/icons/Main/scalable/apps/scalable.svg"},  // Scalable range
      {{"scalable"}, 16, "data/icons/Main/16/apps/scalable.png"},         // Fixed beats range
      {{"pngsvg"}, 64, "data/icons/Main/scalable/apps/pngsvg.png"},       // PNG before SVG
      {{"xpmonly"}, 16, ""},                                              // XPM is passed over
      {{"exact-symbolic", "scalable"}, 64, "data/icons/Main/scalable/apps/scalable.svg"},
      {{"hidpi"}, 32, "data/icons/Main/16@2/apps/hidpi.png"},             // 16 at scale 2
      {{"homeicon"}, 16, "data-home/icons/Main/16/apps/homeicon.png"},
      {{"inherited"}, 32, "data/icons/Parent/32/apps/inherited.png"},
      {{"deep"}, 32, "data/icons/Grand/32/apps/deep.png"},
      // hicolor is asked last, though it has this very size and Main names it first.
      {{"everywhere"}, 48, "data/icons/Grand/32/apps/everywhere.png"},
      // A name found in the last theme beats a later name found in the first.
      {{"hicolor-only", "exact"}, 16, "data/icons/hicolor/48/apps/hicolor-only.png"},
      {{"missing", "exact"}, 16, "data/icons/Main/16/apps/exact.png"},
      {{"missing", "", "a/b"}, 16, ""},
  };
  for (const SCase& c : cases) {
    const std::string strExpected = *c.pszExpected ? Path(c.pszExpected) : "";
    EXPECT_EQ(CIconTheme::ForProcess()->FindIcon(c.names, c.nSize), strExpected)
        << c.names.front() << " at " << c.nSize;
  }
}

TEST_F(CIconThemeTest, ChainStartsAtTheDesktopsThemeAndEndsWithHicolor) {
  const struct SCase {
    const char* pszOverride;
    const char* pszUserSettings;
    const char* pszSystemSettings;
    std::vector<std::string> expected;
  } cases[] = {
      {"Main", nullptr, nullptr, {"Main", "Parent", "Grand", "hicolor"}},
      {"Grand", nullptr, nullptr, {"Grand", "hicolor"}},  // inherits itself
      {"hicolor", nullptr, nullptr, {"hicolor"}},
      {nullptr, nullptr, nullptr, {"Adwaita", "hicolor"}},
      {nullptr, "Other", "Main", {"Other", "hicolor"}},
      {nullptr, "NotInstalled", "Other", {"Other", "hicolor"}},
      {"NotInstalled", nullptr, nullptr, {"Adwaita", "hicolor"}},
      {"Grand", "Other", nullptr, {"Grand", "hicolor"}},
  };
  for (const SCase& c : cases) {
    if (c.pszOverride) {
      setenv("KV_ICON_THEME", c.pszOverride, 1);
    } else {
      unsetenv("KV_ICON_THEME");
    }
    for (const auto& [pszFile, pszTheme] : {std::pair{"config-home/gtk-3.0/settings.ini", c.pszUserSettings},
                                            std::pair{"config/gtk-3.0/settings.ini", c.pszSystemSettings}}) {
      std::filesystem::remove(Path(pszFile));
      if (pszTheme) Write(pszFile, std::string("[Settings]\ngtk-icon-theme-name=") + pszTheme + "\n");
    }
    // Settings files are read once per environment: a fresh data home makes a fresh one.
    setenv("XDG_DATA_HOME", Path(std::string("data-home-") + std::to_string(&c - cases)).c_str(), 1);
    EXPECT_EQ(ThemeNames(), c.expected) << "case " << (&c - cases);
  }
}

TEST_F(CIconThemeTest, SettingsThemeIsUsedForLookup) {
  Write("config-home/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Other\n");
  EXPECT_EQ(CIconTheme::ForProcess()->FindIcon({"exact"}, 16), Path("data/icons/Other/16/apps/exact.png"));
}

TEST_F(CIconThemeTest, NoThemeInstalledFindsNothing) {
  setenv("XDG_DATA_HOME", Path("nowhere").c_str(), 1);
  setenv("XDG_DATA_DIRS", Path("nowhere-either").c_str(), 1);
  EXPECT_TRUE(ThemeNames().empty());
  EXPECT_EQ(CIconTheme::ForProcess()->FindIcon({"exact", "application-x-generic"}, 48), "");
}

TEST_F(CIconThemeTest, BrokenIndexFilesAreSkipped) {
  Write("data/icons/Broken/index.theme", "this is not a key file\n");
  Write("data/icons/NoGroup/index.theme", "[Something Else]\nInherits=Main\n");
  // Directories without a Size, or with a bad one, are no directories.
  Write("data/icons/Sizeless/index.theme",
        "[Icon Theme]\nInherits=Broken,NoGroup\nDirectories=a,b,16/apps\n[a]\nType=Fixed\n"
        "[b]\nSize=big\n[16/apps]\nSize=16\n");
  Icon("data/icons/Sizeless/a/exact.png");
  Icon("data/icons/Sizeless/b/exact.png");
  setenv("KV_ICON_THEME", "Sizeless", 1);
  EXPECT_EQ(ThemeNames(), (std::vector<std::string>{"Sizeless", "hicolor"}));
  EXPECT_EQ(CIconTheme::ForProcess()->FindIcon({"exact"}, 16), "");
}

}  // namespace
