// Finding the thumbnailer of a MIME type among the XDG data folders.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "platform/shell/desktop/ThumbnailerRegistry.h"

using namespace DesktopTest;

namespace {

std::string FoundName(const CThumbnailerRegistry& registry, const std::string& strType) {
  const SThumbnailerEntry* p = registry.Find(strType);
  return p ? p->strName : "(none)";
}

TEST(ThumbnailerRegistryTest, FoldersFollowTheBaseDirectoryRules) {
  CTestTree tree;  // GIO reads its MIME database from the system's folders
  CScopedEnv home("HOME", "/home/someone");
  struct SCase {
    std::optional<std::string> dataHome, dataDirs;
    std::vector<std::string> expected;
  } const cases[] = {
      {std::nullopt, std::nullopt,
       {"/home/someone/.local/share", "/usr/local/share", "/usr/share"}},
      {"/x/home", "/a:/b", {"/x/home", "/a", "/b"}},
      // Relative and empty entries are ignored; an empty list is the default.
      {"relative/home", "rel:/a::/b:", {"/home/someone/.local/share", "/a", "/b"}},
      {"", "", {"/home/someone/.local/share", "/usr/local/share", "/usr/share"}},
  };
  for (const SCase& c : cases) {
    CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    CScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
    std::vector<std::string> expected;
    for (const std::string& base : c.expected) expected.push_back(base + "/thumbnailers");
    EXPECT_EQ(CThumbnailerRegistry::FoldersFromEnvironment(), expected)
        << c.dataHome.value_or("(unset)") << " " << c.dataDirs.value_or("(unset)");
  }
}

TEST(ThumbnailerRegistryTest, ExactTypeWinsOverParentThenFolderAndNameOrder) {
  CTestTree tree;
  // A parent type in the first folder, sorted first, loses to the exact
  // type named later.
  CTestTree::AddEntry(tree.Home(), "a-text", "text/plain;", "true %i %o");
  CTestTree::AddEntry(tree.Data2(), "z-csrc", "text/x-csrc;", "true %i %o");
  // Two for the same type: the earlier folder wins, then the earlier name.
  CTestTree::AddEntry(tree.Data1(), "b-png", "image/png;", "true %i %o");
  CTestTree::AddEntry(tree.Data1(), "a-png", "image/png;", "true %i %o");
  CTestTree::AddEntry(tree.Data2(), "0-png", "IMAGE/PNG;", "true %i %o");
  // The same file name in a later folder is hidden, even for another type.
  CTestTree::AddEntry(tree.Data1(), "gif", "image/gif;", "true %i %o");
  CTestTree::AddEntry(tree.Data2(), "gif", "image/gif;image/jpeg;", "true %i %o");
  // Only an alias of the type asked for is named (image/x-bmp is image/bmp).
  CTestTree::AddEntry(tree.Data2(), "bmp", "image/x-bmp;", "true %i %o");

  const CThumbnailerRegistry registry({tree.Home(), tree.Data1(), tree.Data2()});
  EXPECT_EQ(FoundName(registry, "text/x-csrc"), "z-csrc.thumbnailer");
  EXPECT_EQ(FoundName(registry, "text/x-python"), "a-text.thumbnailer");  // a subclass of text/plain
  EXPECT_EQ(FoundName(registry, "image/png"), "a-png.thumbnailer");
  EXPECT_EQ(FoundName(registry, "image/gif"), "gif.thumbnailer");
  EXPECT_EQ(registry.Find("image/gif")->strFile, tree.Data1() + "/gif.thumbnailer");
  EXPECT_EQ(FoundName(registry, "image/jpeg"), "(none)");
  EXPECT_EQ(FoundName(registry, "image/bmp"), "bmp.thumbnailer");
  EXPECT_EQ(FoundName(registry, "application/x-nothing-registered"), "(none)");
  EXPECT_EQ(FoundName(registry, ""), "(none)");
}

TEST(ThumbnailerRegistryTest, SkipsMissingTryExecAndMalformedFiles) {
  CTestTree tree;
  CTestTree::AddEntry(tree.Home(), "1-absent-path", "image/png;", "true %i %o", "/nonexistent/program");
  CTestTree::AddEntry(tree.Home(), "2-absent-name", "image/png;", "true %i %o", "kv-no-such-program-on-path");
  WriteFile(tree.Home() + "/3-not-executable.sh", "#!/bin/sh\n", 0644);
  CTestTree::AddEntry(tree.Home(), "3-not-executable", "image/png;", "true %i %o", tree.Home() + "/3-not-executable.sh");
  WriteFile(tree.Home() + "/4-garbage.thumbnailer", "this is [not a key file\n\x01\x02");
  WriteFile(tree.Home() + "/5-no-group.thumbnailer", "Exec=true %i %o\nMimeType=image/png;\n");
  WriteFile(tree.Home() + "/6-no-exec.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/png;\n");
  WriteFile(tree.Home() + "/7-no-types.thumbnailer", "[Thumbnailer Entry]\nExec=true %i %o\nMimeType=;\n");
  WriteFile(tree.Home() + "/8-wrong-group.thumbnailer", "[Desktop Entry]\nExec=true %i %o\nMimeType=image/png;\n");
  WriteFile(tree.Home() + "/9-not-a-thumbnailer.desktop", "[Thumbnailer Entry]\nExec=x\nMimeType=image/png;\n");
  CTestTree::AddEntry(tree.Data1(), "good", "image/png;", "true %i %o", "sh");

  const std::vector<std::string> folders{tree.Home(), tree.Data1(), tree.Data2()};
  const CThumbnailerRegistry registry(folders);
  ASSERT_EQ(registry.Entries().size(), 1u);
  EXPECT_EQ(FoundName(registry, "image/png"), "good.thumbnailer");
  EXPECT_EQ(registry.Entries()[0].strExec, "true %i %o");
  EXPECT_EQ(registry.Entries()[0].mimeTypes, std::vector<std::string>{"image/png"});
  // Read again: the same result (the malformed ones are logged only once).
  EXPECT_EQ(CThumbnailerRegistry(folders).Entries().size(), 1u);
}

}  // namespace
