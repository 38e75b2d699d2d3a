// URIs and plain paths: canonical text, parts, local paths, combination.
#include "Toolkit/KVFoundation/KVFUri.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/TextConversion.h"

namespace {

namespace fs = std::filesystem;

// Returns null when the text does not parse. bKeepText keeps the text's own escaping instead of
// re-escaping it.
std::unique_ptr<CKVFUri> Create(const std::wstring& strText, bool bKeepText = false) {
  return CKVFUri::CreateFromText(strText.c_str(), bKeepText);
}

std::wstring CurrentDirectory() { return fs::current_path().wstring(); }

TEST(KVFUri, PlainPathsBecomeFileUrlsWhoseLocalPathIsThePath) {
  struct SCase {
    const wchar_t* pszPath;
    const wchar_t* pszUri;
    const wchar_t* pszLocalPath;
  } const cases[] = {
      {L"/tmp/x.jpg", L"file:///tmp/x.jpg", L"/tmp/x.jpg"},
      {L"/tmp/a folder/Caf\u00E9 #1.jpg", L"file:///tmp/a%20folder/Caf%C3%A9%20%231.jpg",
       L"/tmp/a folder/Caf\u00E9 #1.jpg"},
      {L"/tmp/100% done?.jpg", L"file:///tmp/100%25%20done%3F.jpg", L"/tmp/100% done?.jpg"},
      {L"/tmp/\u65E5\u672C/[x]~.png", L"file:///tmp/%E6%97%A5%E6%9C%AC/%5Bx%5D%7E.png", L"/tmp/\u65E5\u672C/[x]~.png"},
      {L"/tmp//a/./b/../c.jpg", L"file:///tmp/a/c.jpg", L"/tmp/a/c.jpg"},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.pszPath);
    ASSERT_TRUE(pUri) << c.pszPath;
    EXPECT_EQ(pUri->get_Uri(), c.pszUri);
    EXPECT_TRUE(pUri->IsFileUrl());
    EXPECT_TRUE(pUri->IsLocal());
    EXPECT_FALSE(pUri->IsUNC());
    EXPECT_EQ(pUri->get_LocalPath(), c.pszLocalPath);
    EXPECT_EQ(pUri->get_Scheme(), L"file");
  }
}

TEST(KVFUri, AFileInAFolderWithSpacesIsFoundThroughItsPathAndItsUrl) {
  std::string strFolder = (fs::temp_directory_path() / "kv uri XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, hence the writable data().
  ASSERT_NE(mkdtemp(strFolder.data()), nullptr);
  const std::string strFile = strFolder + "/Caf\xC3\xA9 #1.jpg";
  std::ofstream(strFile) << "x";
  const std::wstring strPath = WideFromUtf8(strFile);

  const auto pFromPath = Create(strPath);
  ASSERT_TRUE(pFromPath);
  EXPECT_EQ(pFromPath->get_LocalPath(), strPath);
  const auto pFromUrl = Create(L"file://localhost" + pFromPath->get_Uri().substr(7));
  ASSERT_TRUE(pFromUrl);
  EXPECT_EQ(pFromUrl->get_LocalPath(), strPath);
  struct stat info {};
  EXPECT_EQ(stat(Utf8FromWide(pFromUrl->get_LocalPath()).c_str(), &info), 0);
  fs::remove_all(strFolder);
}

TEST(KVFUri, RelativePathsAreTakenAgainstTheCurrentDirectory) {
  const std::wstring strDirectory = CurrentDirectory();
  const fs::path parent = fs::current_path().parent_path();
  struct SCase {
    std::wstring strPath;
    std::wstring strLocalPath;
  } const cases[] = {
      {L"sub dir/x.jpg", strDirectory + L"/sub dir/x.jpg"},
      {L"./x.jpg", strDirectory + L"/x.jpg"},
      {L"../x.jpg", (parent == "/" ? L"" : parent.wstring()) + L"/x.jpg"},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.strPath);
    ASSERT_TRUE(pUri) << c.strPath;
    EXPECT_TRUE(pUri->IsFileUrl());
    EXPECT_EQ(pUri->get_LocalPath(), c.strLocalPath);
  }
}

// Old forms are rewritten: "C|" becomes "C:", runs of slashes become one, and the scheme is
// lower-cased. Before a drive letter, get_Path drops the leading slash. Every segment except the
// last ends with "/".
TEST(KVFUri, OldFileUrlFormsAreRepaired) {
  const auto pDrive = Create(L"file:///C|/music/a.mp3");
  ASSERT_TRUE(pDrive);
  EXPECT_EQ(pDrive->get_Uri(), L"file:///C:/music/a.mp3");
  EXPECT_EQ(pDrive->get_Path(), L"C:/music/a.mp3");
  EXPECT_EQ(pDrive->get_Segments(), (std::vector<std::wstring>{L"C:", L"/", L"music/", L"a.mp3"}));

  const auto pSlashes = Create(L"file:////srv//music///a.mp3");
  ASSERT_TRUE(pSlashes);
  EXPECT_EQ(pSlashes->get_Uri(), L"file:///srv/music/a.mp3");
  EXPECT_EQ(pSlashes->get_LocalPath(), L"/srv/music/a.mp3");
  // A path without a drive keeps its leading "/".
  EXPECT_EQ(pSlashes->get_Path(), L"/srv/music/a.mp3");
  EXPECT_EQ(pSlashes->get_Segments(), (std::vector<std::wstring>{L"/", L"srv/", L"music/", L"a.mp3"}));

  const auto pUpper = Create(L"FILE://localhost//a//b.jpg");
  ASSERT_TRUE(pUpper);
  EXPECT_EQ(pUpper->get_Uri(), L"file://localhost/a/b.jpg");
}

// A file URL is local when its host is empty, "localhost" in any case, or 127.0.0.1. Any other
// host makes it a UNC path whose local path starts with "//" and has its escapes decoded. Non-file
// URIs are never UNC.
TEST(KVFUri, HostsOfThisMachineAreLocalOthersAreNetworkPaths) {
  struct SCase {
    const wchar_t* pszUri;
    bool bLocal;
    bool bUnc;
    const wchar_t* pszLocalPath;
  } const cases[] = {
      {L"file:///m/a.jpg", true, false, L"/m/a.jpg"},
      {L"file://localhost/m/a.jpg", true, false, L"/m/a.jpg"},
      {L"file://LocalHost/m/a.jpg", true, false, L"/m/a.jpg"},
      {L"file://127.0.0.1/m/a.jpg", true, false, L"/m/a.jpg"},
      {L"file://10.0.0.1/m/a.jpg", false, true, L"//10.0.0.1/m/a.jpg"},
      {L"file://server/share/a%20b.jpg", false, true, L"//server/share/a b.jpg"},
      {L"http://localhost/a", true, false, L"/a"},
      {L"http://example.com/a", false, false, L"/a"},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.pszUri);
    ASSERT_TRUE(pUri) << c.pszUri;
    EXPECT_EQ(pUri->IsLocal(), c.bLocal) << c.pszUri;
    EXPECT_EQ(pUri->IsUNC(), c.bUnc) << c.pszUri;
    EXPECT_EQ(pUri->get_LocalPath(), c.pszLocalPath) << c.pszUri;
  }
  // A plain network path stays one.
  const auto pUnc = Create(L"//server/share/x.jpg");
  ASSERT_TRUE(pUnc);
  EXPECT_EQ(pUnc->get_Uri(), L"file://server/share/x.jpg");
  EXPECT_TRUE(pUnc->IsUNC());
  EXPECT_FALSE(pUnc->IsLocal());
}

// The defaults are http 80, https 443, ftp 21 and nntp 119. An unknown scheme without a port gives
// -1. An explicit port equal to the default is dropped from the authority and counts as default.
TEST(KVFUri, PortsDefaultByScheme) {
  struct SCase {
    const wchar_t* pszUri;
    LONG lPort;
    bool bDefault;
    const wchar_t* pszAuthority;
  } const cases[] = {
      {L"http://host/a", 80, true, L"host"},          {L"http://host:8080/a", 8080, false, L"host:8080"},
      {L"HTTP://host:80/a", 80, true, L"host"},       {L"https://host:443", 443, true, L"host"},
      {L"https://host:80", 80, false, L"host:80"},    {L"ftp://host", 21, true, L"host"},
      {L"nntp://host", 119, true, L"host"},           {L"foo://host/", -1, true, L"host"},
      {L"foo://host:5/", 5, false, L"host:5"},        {L"file:///a", -1, true, L""},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.pszUri);
    ASSERT_TRUE(pUri) << c.pszUri;
    EXPECT_EQ(pUri->get_Port(), c.lPort) << c.pszUri;
    EXPECT_EQ(pUri->IsDefaultPort(), c.bDefault) << c.pszUri;
    EXPECT_EQ(pUri->get_Authority(), c.pszAuthority) << c.pszUri;
  }
}

// The query keeps its "/". For mailto, the address splits at "@" and takes port 25. With no "@"
// there is no user information.
TEST(KVFUri, PartsOfAGeneralUri) {
  const auto pUri = Create(L"http://user:pw@www.example.com:8080/a/b.jpg?x=1&y=/2#frag");
  ASSERT_TRUE(pUri);
  EXPECT_EQ(pUri->get_Scheme(), L"http");
  EXPECT_EQ(pUri->get_UserInfo(), L"user:pw");
  EXPECT_EQ(pUri->get_Host(), L"www.example.com");
  EXPECT_EQ(pUri->get_HostType(), KVFURI_HOSTNAME_NAME);
  EXPECT_EQ(pUri->get_Path(), L"/a/b.jpg");
  EXPECT_EQ(pUri->get_Query(), L"x=1&y=/2");
  EXPECT_EQ(pUri->get_Fragment(), L"frag");
  EXPECT_EQ(pUri->get_PathAndQuery(), L"/a/b.jpg?x=1&y=/2");
  EXPECT_EQ(pUri->get_Segments(), (std::vector<std::wstring>{L"/", L"a/", L"b.jpg"}));
  EXPECT_FALSE(pUri->IsFileUrl());

  const auto pMail = Create(L"mailto:john@example.com");
  ASSERT_TRUE(pMail);
  EXPECT_EQ(pMail->get_UserInfo(), L"john");
  EXPECT_EQ(pMail->get_Host(), L"example.com");
  EXPECT_EQ(pMail->get_Port(), 25);

  // Without "@" the text before a port is no user information.
  const auto pNoUser = Create(L"http://host:81/");
  ASSERT_TRUE(pNoUser);
  EXPECT_EQ(pNoUser->get_UserInfo(), L"");
  EXPECT_EQ(pNoUser->get_Host(), L"host");

  // With no path, get_Path is empty, and get_PathAndQuery is just the query with its "?".
  const auto pQueryOnly = Create(L"http://host?q=1");
  ASSERT_TRUE(pQueryOnly);
  EXPECT_EQ(pQueryOnly->get_PathAndQuery(), L"?q=1");
  EXPECT_EQ(pQueryOnly->get_Path(), L"");
}

// Four dotted numbers make IPv4, but five make a name. A hyphen may sit inside a label. An
// underscore, a label ending in "-" or a trailing dot makes OTHER. "http:/x" has no host. IPv6
// keeps its brackets, while the "scheme:[...]" form gives BRACKETED without them.
TEST(KVFUri, HostKinds) {
  struct SCase {
    const wchar_t* pszUri;
    bool bKeepText;
    KVFURI_HOSTNAME_TYPE eType;
    const wchar_t* pszHost;
  } const cases[] = {
      {L"http://192.168.1.20/", false, KVFURI_HOSTNAME_IPV4, L"192.168.1.20"},
      {L"http://1.2.3.4.5/", false, KVFURI_HOSTNAME_NAME, L"1.2.3.4.5"},
      {L"http://a-b--c.d9/", false, KVFURI_HOSTNAME_NAME, L"a-b--c.d9"},
      {L"http://my_host/", false, KVFURI_HOSTNAME_OTHER, L"my_host"},
      {L"http://a-.b/", false, KVFURI_HOSTNAME_OTHER, L"a-.b"},
      {L"http://a.b./", false, KVFURI_HOSTNAME_OTHER, L"a.b."},
      {L"http:/x", false, KVFURI_HOSTNAME_NONE, L""},
      {L"http://[::1]:8080/", true, KVFURI_HOSTNAME_IPV6, L"[::1]"},
      {L"ms-app:[some thing]/x y", false, KVFURI_HOSTNAME_BRACKETED, L"some thing"},
      {L"ms-app:[a]", true, KVFURI_HOSTNAME_BRACKETED, L"a"},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.pszUri, c.bKeepText);
    ASSERT_TRUE(pUri) << c.pszUri;
    EXPECT_EQ(pUri->get_HostType(), c.eType) << c.pszUri;
    EXPECT_EQ(pUri->get_Host(), c.pszHost) << c.pszUri;
  }
  const auto pBracketed = Create(L"ms-app:[some thing]/x y");
  // In the bracketed form, the host text is kept unescaped, while the space in the path is
  // escaped.
  EXPECT_EQ(pBracketed->get_Uri(), L"ms-app:[some thing]/x%20y");
  EXPECT_EQ(pBracketed->get_Path(), L"/x%20y");
  EXPECT_EQ(Create(L"ms-app:[a]")->get_Segments(), std::vector<std::wstring>{L"/"});
}

// The valid escape "%41" is kept, and the bad "%zz" becomes "%25zz". The characters '|', ';' and
// '=' stay, while '{', '}', '^' and é are escaped. With bKeepText, the space survives, but the
// scheme is still lower-cased and ".." resolved.
TEST(KVFUri, ReescapingKeepsValidEscapesAndUrlCharacters) {
  struct SCase {
    const wchar_t* pszIn;
    bool bKeepText;
    const wchar_t* pszUri;
  } const cases[] = {
      {L"http://h/a b|c;d=e?x=%41%zz#f", false, L"http://h/a%20b|c;d=e?x=%41%25zz#f"},
      {L"http://h/{x}^\u00E9", false, L"http://h/%7Bx%7D%5E%C3%A9"},
      {L"http://h/a b", true, L"http://h/a b"},
      {L"HTTP://h/a/../b", true, L"http://h/b"},
  };
  for (const SCase& c : cases) {
    const auto pUri = Create(c.pszIn, c.bKeepText);
    ASSERT_TRUE(pUri) << c.pszIn;
    EXPECT_EQ(pUri->get_Uri(), c.pszUri);
    EXPECT_EQ(pUri->get_KeepText(), c.bKeepText);
  }
}

TEST(KVFUri, TextThatDoesNotParseGivesNull) {
  EXPECT_FALSE(CKVFUri::CreateFromText(nullptr, false));
  // The last text carries port 4294967296, which is 2^32, one more than fits in 32 bits.
  for (const wchar_t* pszText : {L"", L"http://a/b#c#d", L"mailto:", L"ab:", L"http://h:4294967296/"}) {
    EXPECT_FALSE(Create(pszText)) << pszText;
  }
  // Characters beyond U+00FF only pass when escaped.
  EXPECT_FALSE(Create(L"http://h/\u65E5", true));
  EXPECT_TRUE(Create(L"http://h/\u65E5", false));
}

// The clone is a deep copy: its parts must outlive the original, which is destroyed before the
// final check.
TEST(KVFUri, ClonesAreDeepCopies) {
  auto pOriginal = Create(L"http://u@h:81/a/b?q#f");
  ASSERT_TRUE(pOriginal);
  const auto pClone = pOriginal->Clone();
  const CKVFUri& original = *pOriginal;
  ASSERT_TRUE(pClone);
  EXPECT_EQ(pClone->get_Uri(), original.get_Uri());
  EXPECT_EQ(pClone->get_Authority(), L"h:81");
  EXPECT_EQ(pClone->get_UserInfo(), L"u");
  EXPECT_EQ(pClone->get_Segments(), original.get_Segments());
  EXPECT_EQ(pClone->get_Port(), 81);
  EXPECT_FALSE(pClone->IsDefaultPort());
  pOriginal.reset();
  EXPECT_EQ(pClone->get_Segments(), (std::vector<std::wstring>{L"/", L"a/", L"b"}));
}

// The relative text replaces the base's last segment, and ".." climbs from the base's folder. An
// absolute path replaces the whole path, and an empty text keeps the base. Two fragments make
// Combine return null.
TEST(KVFUri, CombineReplacesTheLastSegment) {
  const auto pBase = Create(L"/music/my album/song.wma");
  ASSERT_TRUE(pBase);
  struct SCase {
    const wchar_t* pszRelative;
    const wchar_t* pszLocalPath;
  } const cases[] = {
      {L"AlbumArt_{0A1B}_Large.jpg", L"/music/my album/AlbumArt_{0A1B}_Large.jpg"},
      {L"../covers/Caf\u00E9 1.jpg", L"/music/covers/Caf\u00E9 1.jpg"},
      {L"/other/x.jpg", L"/other/x.jpg"},
      {L"", L"/music/my album/song.wma"},
  };
  for (const SCase& c : cases) {
    const auto pCombined = CKVFUri::Combine(*pBase, c.pszRelative, false);
    ASSERT_TRUE(pCombined) << c.pszRelative;
    EXPECT_TRUE(pCombined->IsFileUrl());
    EXPECT_EQ(pCombined->get_LocalPath(), c.pszLocalPath);
  }
  const auto pHttp = CKVFUri::Combine(*Create(L"http://h/a/b"), L"c?d", false);
  ASSERT_TRUE(pHttp);
  EXPECT_EQ(pHttp->get_Uri(), L"http://h/a/c?d");
  EXPECT_FALSE(CKVFUri::Combine(*pBase, L"#a#b", false));
}

// Runs body on a thread whose stack is far smaller than a parser that
// recursed once per character or segment of a long text would need.
void RunOnSmallStack(void (*body)()) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // A 512 KiB stack is far below what recursion per character over 100,000 characters would need.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create expects.
  const auto run = [](void* pBody) -> void* {
    reinterpret_cast<void (*)()>(pBody)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, reinterpret_cast<void*>(body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Long texts: the conversion buffers are too small for them, so the text is
// parsed as it is.
TEST(KVFUri, LongTextsParseWithoutDeepRecursion) {
  // "/" plus 100,000 characters gives null, while the same length as a file URL parses, with a
  // local path of cch + 1 characters counting the leading "/". 50,000 "a/" pieces give 50,001
  // segments, the first being "/". Runs of brackets and a 100,000-digit port must fail rather than
  // exhaust the stack.
  RunOnSmallStack([] {
    const std::size_t cch = 100000;
    EXPECT_FALSE(Create(L"/" + std::wstring(cch, L'a')));

    const auto pLongFile = Create(L"file:///" + std::wstring(cch, L'a'));
    ASSERT_TRUE(pLongFile);
    EXPECT_TRUE(pLongFile->IsFileUrl());
    EXPECT_TRUE(pLongFile->IsLocal());
    EXPECT_EQ(pLongFile->get_LocalPath().size(), cch + 1);
    const auto pLongRemote = Create(L"file://server/" + std::wstring(cch, L'a'));
    ASSERT_TRUE(pLongRemote);
    EXPECT_FALSE(pLongRemote->IsLocal());

    std::wstring strSegments = L"http://h/";
    for (std::size_t i = 0; i < cch / 2; ++i) strSegments += L"a/";
    for (const bool bKeepText : {false, true}) {
      const auto pMany = Create(strSegments, bKeepText);
      ASSERT_TRUE(pMany);
      EXPECT_EQ(pMany->get_Segments().size(), cch / 2 + 1);
    }
    EXPECT_TRUE(Create(L"http://h/?" + std::wstring(cch, L'%')));
    EXPECT_TRUE(Create(L"http://" + std::wstring(cch, L'a') + L"-b.c/"));
    EXPECT_FALSE(Create(L"x:" + std::wstring(cch, L'[')));
    EXPECT_FALSE(Create(L"x:" + std::wstring(cch, L'[') + std::wstring(cch, L']')));
    EXPECT_FALSE(Create(L"http://h:" + std::wstring(cch, L'9') + L"/"));
  });
}

// Four threads each parse 300 distinct paths containing spaces. Each thread counts mismatches in
// its own slot, so no counter is shared.
TEST(KVFUri, ParsesFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        const std::wstring strPath = L"/t" + std::to_wstring(t) + L"/f " + std::to_wstring(i) + L".jpg";
        const auto pUri = Create(strPath);
        if (!pUri || pUri->get_LocalPath() != strPath) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
