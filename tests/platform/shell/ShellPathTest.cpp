// Path functions over fixed buffers.
#include "platform/shell/ShellPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer starts zero-filled, and wcsncpy copies at most MAX_PATH characters; every path given
// here is shorter, so the copy keeps its terminator.
struct SPathBuffer {
  explicit SPathBuffer(const std::wstring& strPath) { wcsncpy(sz, strPath.c_str(), MAX_PATH); }
  wchar_t sz[MAX_PATH] = {};
};

TEST(ShellPath, AppendPutsOneSeparatorBetweenPartsAndTakesAnAbsoluteSecondPart) {
  // An empty first part adds no separator, an empty second part leaves the path as it was, and an
  // absolute second part replaces the first.
  struct SCase {
    const wchar_t* pszPath;
    const wchar_t* pszMore;
    const wchar_t* pszResult;
  } const cases[] = {
      {L"/data", L".thumbnails", L"/data/.thumbnails"},
      {L"/data/", L"small", L"/data/small"},
      {L"/", L"x", L"/x"},
      {L"", L"x", L"x"},
      {L"/data", L"", L"/data"},
      {L"/music", L"/music/a.mp3", L"/music/a.mp3"},
  };
  for (const SCase& c : cases) {
    SPathBuffer path(c.pszPath);
    EXPECT_TRUE(PathAppendW(path.sz, c.pszMore));
    EXPECT_STREQ(path.sz, c.pszResult);
  }
}

TEST(ShellPath, AppendAndAddBackslashRefuseResultsBeyondTheBuffer) {
  const std::wstring strLong(MAX_PATH - 3, L'a');
  SPathBuffer path(L"/" + strLong);  // MAX_PATH - 2 characters
  // Appending "b" needs a separator and the letter: MAX_PATH - 2 + 2 = MAX_PATH characters plus
  // the terminator, one more than the buffer holds. The call fails and leaves the path unchanged.
  EXPECT_FALSE(PathAppendW(path.sz, L"b"));
  EXPECT_EQ(std::wstring(path.sz), L"/" + strLong);
  // The separator alone still fits with its terminator, so the call succeeds and returns non-null.
  EXPECT_NE(PathAddBackslashW(path.sz), nullptr);  // MAX_PATH - 1 characters
  EXPECT_EQ(std::wstring(path.sz), L"/" + strLong + L"/");
  SPathBuffer full(L"/" + strLong + L"b");
  // A path of MAX_PATH - 1 characters already fills the buffer, so one more separator does not fit
  // and nullptr comes back.
  EXPECT_EQ(PathAddBackslashW(full.sz), nullptr);
}

TEST(ShellPath, AddBackslashOnlyWhereMissing) {
  SPathBuffer path(L"/data");
  // The return points at the terminator after the separator: "/data/" has 6 characters, giving sz
  // + 6. The second call finds the separator already there and returns the same place.
  EXPECT_EQ(PathAddBackslashW(path.sz), path.sz + 6);
  EXPECT_STREQ(path.sz, L"/data/");
  EXPECT_EQ(PathAddBackslashW(path.sz), path.sz + 6);
  SPathBuffer empty(L"");
  // An empty path gets no separator; the return is the buffer's start.
  EXPECT_EQ(PathAddBackslashW(empty.sz), empty.sz);
  EXPECT_STREQ(empty.sz, L"");
}

TEST(ShellPath, RemoveFileSpecAndFindFileName) {
  // "//server/share" loses its share, but "/" and "//server" are roots, so nothing is removed and
  // FALSE comes back. A trailing separator counts as the file name part: "/music/album/" loses
  // only that separator, and FindFileName gives "album/".
  struct SCase {
    const wchar_t* pszPath;
    BOOL bRemoved;
    const wchar_t* pszFolder;
    const wchar_t* pszName;
  } const cases[] = {
      {L"/music/a.mp3", TRUE, L"/music", L"a.mp3"},
      {L"/a.mp3", TRUE, L"/", L"a.mp3"},
      {L"/music/album/", TRUE, L"/music/album", L"album/"},
      {L"a.mp3", TRUE, L"", L"a.mp3"},
      {L"/", FALSE, L"/", L"/"},
      {L"//server/share", TRUE, L"//server", L"share"},
      {L"//server", FALSE, L"//server", L"server"},
  };
  for (const SCase& c : cases) {
    EXPECT_STREQ(PathFindFileNameW(c.pszPath), c.pszName) << c.pszPath;
    SPathBuffer path(c.pszPath);
    EXPECT_EQ(PathRemoveFileSpecW(path.sz), c.bRemoved) << c.pszPath;
    EXPECT_STREQ(path.sz, c.pszFolder);
  }
}

TEST(ShellPath, UncPathsStartWithTwoSeparatorsAndAServer) {
  EXPECT_TRUE(PathIsUNCW(L"//server/share/x"));
  EXPECT_TRUE(PathIsUNCW(L"//server"));
  EXPECT_FALSE(PathIsUNCW(L"/server/share"));
  // Three separators leave no server name.
  EXPECT_FALSE(PathIsUNCW(L"///x"));
  EXPECT_FALSE(PathIsUNCW(L"//"));
  EXPECT_FALSE(PathIsUNCW(nullptr));
}

}  // namespace
