// The icon names of MIME types from shared-mime-info's tables, and the icon
// file that the shell is given for a type.
#include "platform/shell/icons/MimeTypeIcons.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/icons/IconTreeFixture.h"
#include "platform/shell/icons/MimeTypeIconFinder.h"

namespace {

using CNames = std::vector<std::string>;

// The fixture's tables sit in the data directory, with one override in the data home, so the cases
// below can tell which table each name came from.
class CMimeTypeIconsTest : public CIconTreeFixture {
 protected:
  void SetUp() override {
    CIconTreeFixture::SetUp();
    // The icons table gives application/x-special an icon of its own, and the expected names show
    // it taking the place of the name made from the type.
    Write("data/mime/icons", "application/x-special:special-icon\n");
    // Besides its entries, the table holds a comment and a line without a colon, and the cases
    // expect the entries around them to be read all the same.
    Write("data/mime/generic-icons",
          "# generic icons\napplication/vnd.doc:x-office-document\ntext/x-doc:x-office-document\n"
          "text/x-plain-generic:text-x-generic\nbroken line\n");
    // The data home's entries win over the data directories' ones.
    Write("data-home/mime/generic-icons", "application/vnd.doc:home-document\n");
    // The cases expect the same names for application/x-doc as for application/vnd.doc, so an
    // alias is resolved before any name is made.
    Write("data/mime/aliases", "application/x-doc application/vnd.doc\n");
  }
};

// Expected order: the type's own icon, or its name with the slash turned into a dash; then its
// generic icon from the tables; then the media's x-generic name; then application-x-generic, last
// and only once. Types are matched case-insensitively. An empty type, or one with no subtype, gets
// only the last name.
TEST_F(CMimeTypeIconsTest, NamesGoFromOwnIconToGenericIcons) {
  const struct SCase {
    const char* pszType;
    CNames expected;
  } cases[] = {
      {"application/x-special", {"special-icon", "application-x-generic"}},
      {"application/vnd.doc", {"application-vnd.doc", "home-document", "application-x-generic"}},
      {"application/x-doc", {"application-vnd.doc", "home-document", "application-x-generic"}},
      {"Application/VND.Doc", {"application-vnd.doc", "home-document", "application-x-generic"}},
      {"text/x-doc", {"text-x-doc", "x-office-document", "text-x-generic", "application-x-generic"}},
      {"text/x-plain-generic", {"text-x-plain-generic", "text-x-generic", "application-x-generic"}},
      {"text/x-unknown", {"text-x-unknown", "text-x-generic", "application-x-generic"}},
      {"image/x-new", {"image-x-new", "image-x-generic", "application-x-generic"}},
      {"application/octet-stream", {"application-octet-stream", "application-x-generic"}},
      {"", {"application-x-generic"}},
      {"nonsense", {"application-x-generic"}},
      {"text/", {"application-x-generic"}},
  };
  const auto pIcons = CMimeTypeIcons::ForProcess();
  for (const SCase& c : cases) EXPECT_EQ(pIcons->IconNames(c.pszType), c.expected) << c.pszType;
}

TEST_F(CMimeTypeIconsTest, FinderGivesTheFileOfTheFirstNameInTheTheme) {
  Write("data/icons/hicolor/index.theme",
        "[Icon Theme]\nDirectories=48/mimetypes\n[48/mimetypes]\nSize=48\nType=Fixed\n");
  // Only these four files exist, so each type falls down its list to the first name present:
  // text/x-unknown skips text-x-unknown, and video/x-new skips video-x-new and video-x-generic.
  for (const char* pszIcon : {"special-icon", "home-document", "text-x-generic", "application-x-generic"}) {
    Icon(std::string("data/icons/hicolor/48/mimetypes/") + pszIcon + ".png");
  }
  const std::string strDir = Path("data/icons/hicolor/48/mimetypes/");
  const struct SCase {
    const char* pszType;
    const char* pszIcon;
  } cases[] = {
      {"application/x-special", "special-icon"},
      {"application/x-doc", "home-document"},  // the type's own icon is missing
      {"text/x-unknown", "text-x-generic"},
      {"video/x-new", "application-x-generic"},
  };
  for (const SCase& c : cases) {
    // 64 is asked for while the theme's only directory is a fixed 48, and that directory's file is
    // still given.
    EXPECT_EQ(CMimeTypeIconFinder::IconFileForMimeType(c.pszType, 64), strDir + c.pszIcon + ".png")
        << c.pszType;
  }
}

TEST_F(CMimeTypeIconsTest, FinderGivesNothingWithoutThemes) {
  // The tables exist, but no data directory holds an index.theme, so an empty path comes back.
  EXPECT_EQ(CMimeTypeIconFinder::IconFileForMimeType("text/plain", 48), "");
}

// The themes and tables installed on this system.
TEST_F(CMimeTypeIconsTest, InstalledThemesHaveIconsOfCommonTypes) {
  if (!std::filesystem::exists("/usr/share/icons/Adwaita/index.theme")) {
    GTEST_SKIP() << "the Adwaita icon theme is not installed";
  }
  // With both unset, the XDG base-directory defaults apply, so the system's own themes and tables
  // are searched.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  for (const auto& [pszType, nSize] : {std::pair{"application/pdf", 256}, std::pair{"text/plain", 48}}) {
    const std::filesystem::path file = CMimeTypeIconFinder::IconFileForMimeType(pszType, nSize);
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << pszType << ": " << file;
    EXPECT_TRUE(file.extension() == ".png" || file.extension() == ".svg") << file;
  }
}

}  // namespace
