// The store's files: cache names, store folders, sizes that never follow
// links, saving that never shows a half-written file, touching and eviction.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "GDIPlusHelper.h"
#include "StoreTestSupport.h"
#include "ThumbnailStoreUtils.h"
#include "Toolkit/KVFoundation/KVFStreams.h"

using namespace StoreTest;
using Utils = CKVThumbnailStoreUtils;

namespace {

std::wstring Wide(const fs::path& path) { return WideFromUtf8(path.string()); }

// Wraps the bytes in a memory stream and decodes them with GDIPlusHelper. If the stream cannot be
// created, it returns an empty pointer. Undecodable bytes are still handed on to SaveThumbnail so
// the tests can see how it refuses them.
KVPicturePtr PictureOf(const std::vector<unsigned char>& bytes) {
  CComPtr<IStream> pStream;
  if (FAILED(KVFCreateMemoryStream(bytes.data(), bytes.size(), &pStream))) return {};
  return GDIPlusHelper::LoadPictureFromStream(pStream);
}

// Runs a shell command quietly; true when it succeeded.
bool RunQuietly(const std::string& strCommand) { return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// The cache name is a 32-hex-digit digest of the URI text exactly as given, followed by ".jpeg".
// Nothing is normalised first, so a path, its file URI and a change of case each give a different
// entry. An empty URI gives an empty name, not the digest of no bytes.
TEST(ThumbnailFileNameTest, Md5OfTheUriTextAsGiven) {
  const struct {
    const wchar_t* uri;
    const wchar_t* name;
  } kCases[] = {
      {L"", L""},
      {L"a", L"0cc175b9c0f1b6a831c399e269772661.jpeg"},
      // A plain path and the file URI of the same file are two entries; case counts.
      {L"/tmp/photo.jpg", L"942f5ae189ff29a4cc733ad7bf52b2e0.jpeg"},
      {L"file:///tmp/photo.jpg", L"9a7f21b215d876eb17a8ca346574056b.jpeg"},
      {L"file:///tmp/Photo.jpg", L"25a6c7d01789768ff7b3b951cf3b9eae.jpeg"},
      // The digest runs over the UTF-8 bytes.
      {L"\u00e4/x.jpg", L"76fc325ede10287fb7e2315ba1ed6134.jpeg"},
      // A name that is not UTF-8 ("caf\xE9.jpg" in Latin-1): over the name's own bytes.
      {L"caf\xDCE9.jpg", L"a77445a81c47ad4575c74376c55fb38d.jpeg"},
  };
  // The URI is printed as UTF-8 so that a failing case names itself readably.
  for (const auto& c : kCases) EXPECT_EQ(Utils::MakeThumbnailFileName(c.uri), c.name) << Utf8FromWide(c.uri);
}

// A plain folder name is one non-empty component. Spaces and inner dots are allowed. ".", "..",
// any "/" and an embedded NUL are refused.
TEST(StoreFolderNameTest, OnlyOnePlainFolderName) {
  EXPECT_TRUE(Utils::IsPlainFolderName(L"Player"));
  EXPECT_TRUE(Utils::IsPlainFolderName(L"My Player 2.0"));
  // The last string is built with an explicit length of 3, so the NUL stays inside it instead of
  // ending the literal.
  for (const std::wstring& strBad : {std::wstring(L""), std::wstring(L"."), std::wstring(L".."), std::wstring(L"a/b"),
                                    std::wstring(L"/abs"), std::wstring(L"x\0y", 3)}) {
    EXPECT_FALSE(Utils::IsPlainFolderName(strBad)) << Utf8FromWide(strBad);
  }
}

// With no application name, BuildStoreFolders makes the shared root. With a name, it makes a
// private root. Each root gets the folders fail, large, normal and small. The size map keys the
// fail folder by 0 and large by 256, and every value ends in "/" so file names can be appended
// directly.
TEST(BuildStoreFoldersTest, FreshProfileGetsRootAndFourSizeFolders) {
  CDataHome home;
  STHUMBNAILSTORE shared;
  std::wstring strRoot;
  ASSERT_TRUE(Utils::BuildStoreFolders(strRoot, shared, nullptr));
  EXPECT_EQ(strRoot, Wide(home.SharedRoot()));
  EXPECT_EQ(Entries(home.SharedRoot()), (std::vector<std::string>{"fail", "large", "normal", "small"}));
  EXPECT_EQ(shared.m_mapSizeFolders.at(0), Wide(home.SharedRoot() / "fail") + L"/");
  EXPECT_EQ(shared.m_mapSizeFolders.at(256), Wide(home.SharedRoot() / "large") + L"/");

  STHUMBNAILSTORE mine;
  ASSERT_TRUE(Utils::BuildStoreFolders(strRoot, mine, L"Player"));
  EXPECT_EQ(strRoot, Wide(home.PrivateRoot("Player")));
  // The private store gets the same four entries as the shared one.
  EXPECT_EQ(mine.m_mapSizeFolders.size(), 4u);
  EXPECT_TRUE(fs::is_directory(home.PrivateRoot("Player") / "small"));
}

// A plain file named "normal", standing where a size folder must go, makes the build fail, and the
// size map is left empty rather than partly filled.
TEST(BuildStoreFoldersTest, FailsWhereFoldersCannotBe) {
  CDataHome home;
  STHUMBNAILSTORE store;
  std::wstring strRoot;
  // Something else in place of a size folder.
  fs::create_directories(home.SharedRoot());
  WriteFile(home.SharedRoot() / "normal", "a file");
  EXPECT_FALSE(Utils::BuildStoreFolders(strRoot, store, nullptr));
  EXPECT_TRUE(store.m_mapSizeFolders.empty());
  // A base folder too long for a path buffer.
  const fs::path deep = home.Path() / std::string(250, 'd');
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  EXPECT_FALSE(Utils::BuildStoreFolders(strRoot, store, nullptr));
}

// GetFolderSize returns -1 for a missing folder or an empty path. It returns 0 for a tree of empty
// folders. Otherwise it returns the summed size of regular files at every depth.
TEST(FolderSizeTest, CountsFilesBelowAndFollowsNoLinks) {
  CTempFolder folder("size");
  const fs::path root = folder.Path();
  EXPECT_EQ(Utils::GetFolderSize(Wide(root / "missing")), -1);
  EXPECT_EQ(Utils::GetFolderSize(L""), -1);

  fs::create_directories(root / "a" / "b");
  fs::create_directories(root / "c");
  EXPECT_EQ(Utils::GetFolderSize(folder.Wide()), 0) << "empty sub-folders weigh nothing";

  WriteFile(root / "one", std::string(100, 'x'));
  WriteFile(root / "a" / "b" / "two", std::string(23, 'y'));
  // The sparse file counts by its apparent size, which is beyond 32 bits. The total is 100 + 23 +
  // 3,000,000,000 = 3,000,000,123. So the link to "one" adds nothing, and the loop link back to
  // the root is not descended.
  MakeSparseFile(root / "c" / "sparse", 3'000'000'000LL);
  // Links to a folder above (a loop) and to a file are neither followed nor counted.
  fs::create_directory_symlink(root, root / "a" / "loop");
  fs::create_symlink(root / "one", root / "c" / "link");
  EXPECT_EQ(Utils::GetFolderSize(folder.Wide()), 3'000'000'123LL);
  // The link itself, given as the folder, is not followed either.
  EXPECT_EQ(Utils::GetFolderSize(Wide(root / "a" / "loop")), -1);

  // GetFileSize reports a missing file as 0, unlike the -1 that GetFolderSize returns.
  EXPECT_EQ(Utils::GetFileSize(Wide(root / "one")), 100);
  EXPECT_EQ(Utils::GetFileSize(Wide(root / "none")), 0);
}

// The modification time is set two hours back, so last write comes before creation. TouchFile must
// then move last write forward and leave creation alone. GetStoreFileInfo refuses links and
// folders, while GetSourceFileInfo follows the link.
TEST(StoreFileTimesTest, TouchMovesLastWriteOnlyAndLinksAreNoStoreFiles) {
  CTempFolder folder("times");
  const fs::path file = folder.Path() / "t.jpeg";
  WriteFile(file, "x");
  SetModified(file, std::chrono::hours(-2));
  Utils::SFileInfo before;
  ASSERT_TRUE(Utils::GetStoreFileInfo(Wide(file), before));
  EXPECT_LT(before.lastWrite, before.creation);

  Utils::TouchFile(Wide(file));
  Utils::SFileInfo after;
  ASSERT_TRUE(Utils::GetStoreFileInfo(Wide(file), after));
  EXPECT_GT(after.lastWrite, before.lastWrite);
  EXPECT_EQ(after.creation, before.creation);

  fs::create_symlink(file, folder.Path() / "link.jpeg");
  EXPECT_FALSE(Utils::GetStoreFileInfo(Wide(folder.Path() / "link.jpeg"), after));
  EXPECT_TRUE(Utils::GetSourceFileInfo(Wide(folder.Path() / "link.jpeg"), after));
  EXPECT_FALSE(Utils::GetStoreFileInfo(folder.Wide(), after)) << "a folder is no store file";
}

// Matching "*.png" is case-sensitive ("b.PNG" stays) and includes the hidden ".d.png". A folder
// whose name matches is neither removed nor entered.
TEST(DeleteMatchingFilesTest, DeletesOnlyMatches) {
  CTempFolder folder("match");
  for (const char* name : {"a.png", "b.PNG", "c.jpeg", ".d.png"}) WriteFile(folder.Path() / name, "x");
  fs::create_directory(folder.Path() / "e.png");
  WriteFile(folder.Path() / "e.png" / "f.png", "x");
  Utils::DeleteMatchingFiles(folder.Wide(), L"*.png");
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"b.PNG", "c.jpeg", "e.png"}));
  EXPECT_TRUE(fs::exists(folder.Path() / "e.png" / "f.png"));
}

// Only top-level files are deleted, oldest first, until the bytes removed reach the budget, and
// the byte count is returned. With budget 301: "older" (300) falls short, so "old" (200) goes too,
// for 500. The nine-hour-old file in "sub" always survives. A budget of zero or less removes
// nothing.
TEST(DeleteLastModifiedFilesTest, OldestFirstWithinTheBudget) {
  const struct {
    long long budget;
    long long removed;
    std::vector<std::string> left;
  } kCases[] = {
      {0, 0, {"new", "old", "older", "sub"}},
      {-5, 0, {"new", "old", "older", "sub"}},
      {1, 300, {"new", "old", "sub"}},     // smaller than the oldest file: exactly that one
      {300, 300, {"new", "old", "sub"}},   // exactly reached
      {301, 500, {"new", "sub"}},          // one file overshoots
      {10'000, 600, {"sub"}},              // everything at the top level, nothing below
  };
  for (const auto& c : kCases) {
    CTempFolder folder("evict");
    const fs::path root = folder.Path();
    WriteFile(root / "older", std::string(300, 'a'));
    WriteFile(root / "old", std::string(200, 'b'));
    WriteFile(root / "new", std::string(100, 'c'));
    fs::create_directory(root / "sub");
    WriteFile(root / "sub" / "oldest", std::string(50, 'd'));
    SetModified(root / "older", std::chrono::hours(-3));
    SetModified(root / "old", std::chrono::hours(-2));
    SetModified(root / "sub" / "oldest", std::chrono::hours(-9));
    // The folder is passed with a trailing "/". An empty or missing folder yields 0.
    EXPECT_EQ(Utils::DeleteLastModifedFiles(folder.Wide() + L"/", c.budget), c.removed) << "budget " << c.budget;
    EXPECT_EQ(Entries(root), c.left) << "budget " << c.budget;
    EXPECT_TRUE(fs::exists(root / "sub" / "oldest"));
  }
  EXPECT_EQ(Utils::DeleteLastModifedFiles(L"", 100), 0);
  EXPECT_EQ(Utils::DeleteLastModifedFiles(L"/nonexistent/folder/", 100), 0);
}

// Every test gets a started GDI+, a fresh "save" folder, and the shared test JPEG. m_jpeg is bound
// before the others are built because members initialise in declaration order.
class SaveThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_gdiplus.IsInitialized());
    ASSERT_FALSE(m_jpeg.empty()) << "ImageMagick's convert made no test picture";
  }

  const std::vector<unsigned char>& m_jpeg = TestJpeg();
  GDIPlusHelper::CGDIPlus m_gdiplus;
  CTempFolder m_folder{"save"};
};

// Saving over an older file leaves a JPEG in place and returns a stream positioned at its start.
// The decoded file is 320x240, and no temporary file is left beside it.
TEST_F(SaveThumbnailTest, WritesJpegAndHandsBackAStreamAtItsStart) {
  const fs::path target = m_folder.Path() / "t.jpeg";
  WriteFile(target, "an older thumbnail");
  CComPtr<IStream> pStream;
  ASSERT_EQ(Utils::SaveThumbnail(Wide(target), PictureOf(m_jpeg), &pStream), S_OK);
  EXPECT_TRUE(IsJpeg(ReadFile(target)));
  ASSERT_TRUE(pStream);
  EXPECT_TRUE(IsJpeg(StreamBytes(pStream)));
  EXPECT_EQ(Entries(m_folder.Path()), std::vector<std::string>{"t.jpeg"}) << "no temporary file stays behind";

  const KVPicturePtr pSaved = PictureOf(ReadFile(target));
  ASSERT_TRUE(pSaved);
  EXPECT_EQ(pSaved->GetWidth(), 320u);
  EXPECT_EQ(pSaved->GetHeight(), 240u);
}

// SaveThumbnail returns E_FAIL for an empty picture, an empty path or bytes that do not decode,
// and creates nothing in the folder.
TEST_F(SaveThumbnailTest, RefusesNothingToSaveAndUndecodablePictures) {
  const fs::path target = m_folder.Path() / "t.jpeg";
  EXPECT_EQ(Utils::SaveThumbnail(Wide(target), KVPicturePtr(), nullptr), E_FAIL);
  EXPECT_EQ(Utils::SaveThumbnail(L"", PictureOf(m_jpeg), nullptr), E_FAIL);
  const std::vector<unsigned char> garbage(64, 0x42);
  EXPECT_EQ(Utils::SaveThumbnail(Wide(target), PictureOf(garbage), nullptr), E_FAIL);
  EXPECT_TRUE(Entries(m_folder.Path()).empty());
}

TEST_F(SaveThumbnailTest, UnwritableFolderFailsAndLeavesTheOldFile) {
  const fs::path target = m_folder.Path() / "t.jpeg";
  WriteFile(target, "old");
  // Root ignores permissions, but not the immutable attribute.
  const bool bRoot = geteuid() == 0;
  // The path is quoted so the shell takes it as one word.
  const std::string strFolder = "'" + m_folder.Path().string() + "'";
  // Root gets the immutable attribute, because root ignores the 0555 mode. Anyone else gets chmod
  // 0555. If the chosen step fails, the test is skipped.
  if (bRoot ? !RunQuietly("chattr +i " + strFolder) : chmod(m_folder.Path().c_str(), 0555) != 0) {
    GTEST_SKIP() << "cannot make a folder unwritable here (running as root without chattr +i)";
  }
  const HRESULT hr = Utils::SaveThumbnail(Wide(target), PictureOf(m_jpeg), nullptr);
  // Write access is restored before the checks, so a failed expectation cannot leave a folder that
  // the temporary folder's cleanup cannot remove.
  if (bRoot) {
    RunQuietly("chattr -i " + strFolder);
  } else {
    chmod(m_folder.Path().c_str(), 0755);
  }
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(ReadFile(target), std::vector<unsigned char>({'o', 'l', 'd'}));
}

// The test mounts a 64 KiB tmpfs. Mounting needs privileges, so the test is skipped where it is
// refused.
TEST_F(SaveThumbnailTest, FullDiskNeverLeavesAHalfWrittenFile) {
  const fs::path mountPoint = m_folder.Path() / "small-disk";
  fs::create_directory(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const std::vector<unsigned char> big = MakeJpeg(m_folder.Path(), "1200x1200");
  const fs::path target = mountPoint / "t.jpeg";
  WriteFile(target, "old");
  // An empty ballast file is created, then 56 KiB are written into it. That leaves only a few
  // kilobytes for the 1200x1200 JPEG, which must fail to fit.
  MakeSparseFile(mountPoint / "ballast", 0);
  {
    // Fill the disk but for a few kilobytes.
    std::ofstream ballast(mountPoint / "ballast", std::ios::binary);
    ballast << std::string(56 * 1024, 'b');
  }
  const HRESULT hr = Utils::SaveThumbnail(Wide(target), PictureOf(big), nullptr);
  // The target and the folder listing are read before unmounting, because afterwards the mount
  // point shows the empty folder beneath it.
  const std::vector<unsigned char> after = ReadFile(target);
  const std::vector<std::string> entries = Entries(mountPoint);
  umount(mountPoint.c_str());
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(after, std::vector<unsigned char>({'o', 'l', 'd'}));
  // After the failed save, the folder holds only the ballast and the untouched target; no partial
  // temporary file remains.
  EXPECT_EQ(entries, (std::vector<std::string>{"ballast", "t.jpeg"}));
}
