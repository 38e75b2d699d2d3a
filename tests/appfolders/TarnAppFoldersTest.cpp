// The application-folder resolver: the compiled-in product line, documents
// with faults, the general resolution and the host manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "appfolders/TarnAppFolders.h"
#include "appfolders/TarnPath.h"
#include "appfolders/TarnSXSError.h"
#include "platform/system/TextConversion.h"

namespace fs = std::filesystem;

namespace {

// A private XDG_DATA_HOME for each test.
class TarnAppFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dataHome = fs::temp_directory_path() / ("appfolders-" + std::to_string(getpid()));
    fs::create_directories(m_dataHome);
    setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(m_dataHome);
  }
  std::wstring DataHome() const { return WideFromUtf8(m_dataHome.string()); }

  fs::path m_dataHome;
};

constexpr const char kTwoGenerations[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<TARN>
  <GENERATION id="1" name="first">
    <PRODUCT-LINE id="7" name="seven">
      <FOLDERS ALLUSERS="All7" CURRENTUSER="User7/" SHARED-FOR-ALL="x" SHARED-FOR-GENERATION="y"/>
      <APPLICATION id="3" name="three" subkey="Software\three" folder="/Three"/>
      <APPLICATION id="4" name="four" subkey="Software\four"/>
    </PRODUCT-LINE>
  </GENERATION>
  <GENERATION id="2" name="second">
    <PRODUCT-LINE id="7" name="later seven">
      <FOLDERS ALLUSERS="Later" CURRENTUSER="Later" SHARED-FOR-ALL="x" SHARED-FOR-GENERATION="y"/>
    </PRODUCT-LINE>
    <PRODUCT-LINE id="8" name="no folders"/>
    <PRODUCT-LINE id="9" name="no user folder">
      <FOLDERS ALLUSERS="All9"/>
    </PRODUCT-LINE>
  </GENERATION>
</TARN>
)";

HRESULT ErrorOf(CTarnAppFolders& resolver, int nShellFolder, LONG lApplication, const wchar_t* pszKey, LONG lLine) {
  try {
    resolver.ResolveFolder(nShellFolder, lApplication, pszKey, lLine, nullptr);
    return S_OK;
  } catch (const CTarnSXSError& error) {
    return error.ToHresult();
  }
}

}  // namespace

TEST(TarnPathTest, JoinPutsExactlyOneSeparator) {
  const struct {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* joined;
  } kCases[] = {
      {L"/a", L"b", L"/a/b"},   {L"/a/", L"b", L"/a/b"}, {L"/a", L"/b", L"/a/b"},
      {L"/a/", L"/b", L"/a/b"}, {L"", L"b", L"b"},       {L"/a", L"", L"/a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(TarnPath::Join(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

TEST_F(TarnAppFoldersTest, ProductLine1028IsTarnBelowTheUsersDataFolder) {
  CTarnAppFolders resolver(false);
  std::wstring strPath = L"stale";
  ASSERT_EQ(resolver.GetFolder(1028, strPath, nullptr), S_OK);
  EXPECT_EQ(strPath, DataHome() + L"/Tarn");
  EXPECT_FALSE(fs::exists(m_dataHome / "Tarn")) << "the store's resolver creates nothing";
  // A repeated request (served from the cached product line) gives the same.
  ASSERT_EQ(resolver.GetFolder(1028, strPath, nullptr), S_OK);
  EXPECT_EQ(strPath, DataHome() + L"/Tarn");
}

TEST_F(TarnAppFoldersTest, UnknownProductLineIsAWin32Error) {
  CTarnAppFolders resolver(false);
  std::wstring strPath;
  EXPECT_EQ(resolver.GetFolder(4711, strPath, nullptr), static_cast<HRESULT>(0x8007065Eu));
}

TEST_F(TarnAppFoldersTest, CreateFlagMakesTheFolderWithItsParents) {
  fs::remove_all(m_dataHome);
  CTarnAppFolders resolver(true);
  std::wstring strPath;
  ASSERT_EQ(resolver.GetFolder(1028, strPath, nullptr), S_OK);
  EXPECT_TRUE(fs::is_directory(m_dataHome / "Tarn"));
  // An existing folder is fine.
  EXPECT_EQ(resolver.GetFolder(1028, strPath, nullptr), S_OK);
}

TEST_F(TarnAppFoldersTest, CreateFailureIsAShellError) {
  // A file where the data folder should be: no user, root included, can make
  // a folder below it.
  fs::remove_all(m_dataHome);
  std::ofstream(m_dataHome.string()) << "not a folder";
  CTarnAppFolders resolver(true);
  std::wstring strPath;
  // ERROR_PATH_NOT_FOUND as a Win32 HRESULT.
  EXPECT_EQ(resolver.GetFolder(1028, strPath, nullptr), static_cast<HRESULT>(0x80070003u));
  fs::remove(m_dataHome);
}

TEST_F(TarnAppFoldersTest, GeneralResolutionOverADocument) {
  CTarnAppFolders resolver(false, kTwoGenerations);
  // The first product line with the id wins; a separator on either side of a
  // join is not doubled.
  EXPECT_EQ(resolver.ResolveFolder(28, 0, L"APPLICATIONSROOT", 7, nullptr), DataHome() + L"/User7/");
  EXPECT_EQ(resolver.ResolveFolder(28, 3, L"", 7, nullptr), DataHome() + L"/User7/Three");
  EXPECT_EQ(resolver.ResolveFolder(28, 0, L"three", 7, nullptr), DataHome() + L"/User7/Three");
  EXPECT_EQ(resolver.ResolveFolder(35, 0, L"APPLICATIONSROOT", 7, nullptr), L"/var/lib/All7");
}

TEST_F(TarnAppFoldersTest, DocumentFaultsHaveTheirCodes) {
  const struct {
    LONG lLine;
    LONG lApplication;
    const wchar_t* pszKey;
    unsigned uExpected;
  } kCases[] = {
      {8, 0, L"APPLICATIONSROOT", 0x8007000Du},  // FOLDERS missing
      {9, 0, L"APPLICATIONSROOT", 0x80070009u},  // CURRENTUSER missing
      {7, 4, L"", 0x80070009u},                  // the application has no folder
      {7, 5, L"", 0x8007065Eu},                  // no such application
      {6, 0, L"APPLICATIONSROOT", 0x8007065Eu},  // no such product line
  };
  CTarnAppFolders resolver(false, kTwoGenerations);
  for (const auto& c : kCases) {
    EXPECT_EQ(ErrorOf(resolver, 28, c.lApplication, c.pszKey, c.lLine), static_cast<HRESULT>(c.uExpected))
        << "product line " << c.lLine << ", application " << c.lApplication;
  }
  CTarnAppFolders broken(false, "<TARN><GENERATION>");
  std::wstring strPath;
  EXPECT_EQ(broken.GetFolder(1028, strPath, nullptr), static_cast<HRESULT>(0x8007000Du));
}

TEST(TarnSXSErrorTest, WhatNamesCodeAndCategory) {
  const CTarnSXSError error(1630, CTarnSXSError::CategoryDocument);
  const std::string strWhat = error.what();
  EXPECT_EQ(strWhat.rfind("CTarnSXSError 0x0000065E -> 0x00010000 [ ", 0), 0u) << strWhat;
  EXPECT_EQ(strWhat.back(), ']') << strWhat;
  EXPECT_EQ(error.ToHresult(), static_cast<HRESULT>(0x8007065Eu));
  // An HRESULT code stays as it is.
  EXPECT_EQ(CTarnSXSError(E_FAIL, CTarnSXSError::CategoryShell).ToHresult(), E_FAIL);
}

TEST_F(TarnAppFoldersTest, ManifestNamesTheApplication) {
  const std::string strManifest = fs::read_symlink("/proc/self/exe").string() + ".manifest";
  // The manifest lies beside the test program only while this test runs.
  struct SRemover {
    const std::string& strPath;
    ~SRemover() { fs::remove(strPath); }
  } remover{strManifest};
  fs::remove(strManifest);
  EXPECT_EQ(CTarnAppFolders::GetApplicationNameFromManifest(), L"");

  std::ofstream(strManifest) << R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="three" version="1.0.0.0"/>
</assembly>
)";
  EXPECT_EQ(CTarnAppFolders::GetApplicationNameFromManifest(), L"three");
  // Application 0 with no key is the application the manifest names.
  CTarnAppFolders resolver(false, kTwoGenerations);
  EXPECT_EQ(resolver.ResolveFolder(28, 0, L"", 7, nullptr), DataHome() + L"/User7/Three");
}
